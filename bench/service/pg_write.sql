\set n random(1, 10000)
\set e random(0, 40)
BEGIN;
SELECT * FROM players WHERE user_key = 'bench' || :n AND user_name = 'bench' || :n FOR UPDATE;
UPDATE players SET last_field = 'Town', current_health = 100, current_mana = 50, melee_exp = :e,
    distance_exp = 2, magic_exp = 3, defense_exp = 4, pos_x = 61, pos_y = 35, pos_z = 0,
    last_online = 1 WHERE user_key = 'bench' || :n;
COMMIT;
