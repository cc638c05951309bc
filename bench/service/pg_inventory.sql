\set n random(1, :accounts)
BEGIN;
SELECT * FROM players WHERE user_key = 'bench' || :n AND user_name = 'bench' || :n;
SELECT i.code, i.template_code, i.stack, t.stackable, t.name, t.type_code
    FROM items i JOIN item_templates t ON t.code = i.template_code
    WHERE i.owner_id = (SELECT id FROM players WHERE user_key = 'bench' || :n) AND i.place = 1
    ORDER BY i.code;
COMMIT;
