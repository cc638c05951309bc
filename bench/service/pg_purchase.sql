\set b random(1, :accounts)
\set s random(1, :accounts)
\set c random(:first, :first + :offers - 1)
BEGIN;
SELECT * FROM items WHERE code = :c;
SELECT * FROM players WHERE user_key = 'bench' || :s FOR UPDATE;
SELECT * FROM players WHERE user_key = 'bench' || :b FOR UPDATE;
SELECT code, place, owner_id FROM items WHERE code = :c FOR UPDATE;
SELECT COUNT(*) FROM items WHERE owner_id = (SELECT id FROM players WHERE user_key = 'bench' || :b) AND place = 1;
UPDATE items SET place = 1, owner_id = (SELECT id FROM players WHERE user_key = 'bench' || :b), gold_price = 0
    WHERE code = :c AND place = 3;
UPDATE players SET gold = gold - 10 WHERE user_key = 'bench' || :b;
UPDATE players SET gold = gold + 10 WHERE user_key = 'bench' || :s;
UPDATE players SET current_shop_slots = (SELECT COUNT(*) FROM items WHERE owner_id = players.id AND place = 3)
    WHERE user_key = 'bench' || :s;
COMMIT;
