WITH upsert AS (UPDATE "orders" SET "customer"='Ada Lovelace',"amount"=12.50 WHERE "id"=1 RETURNING *)
INSERT INTO "orders" ("id","customer","amount") SELECT 1,'Ada Lovelace',12.50 WHERE NOT EXISTS (SELECT * FROM upsert);
WITH upsert AS (UPDATE "orders" SET "customer"='Hopper, Grace',"amount"=7.25 WHERE "id"=2 RETURNING *)
INSERT INTO "orders" ("id","customer","amount") SELECT 2,'Hopper, Grace',7.25 WHERE NOT EXISTS (SELECT * FROM upsert);
WITH upsert AS (UPDATE "orders" SET "customer"='Alan Turing',"amount"=30 WHERE "id"=3 RETURNING *)
INSERT INTO "orders" ("id","customer","amount") SELECT 3,'Alan Turing',30 WHERE NOT EXISTS (SELECT * FROM upsert);
