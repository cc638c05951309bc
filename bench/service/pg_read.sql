\set n random(1, 10000)
SELECT * FROM players WHERE user_key = 'bench' || :n AND user_name = 'bench' || :n;
