MERGE INTO "dbo"."t" AS tab
USING (VALUES
	(1,'O''Brien
x',TIMESTAMP_FORMAT('17.05.2020','DD.MM.YYYY'))
) AS merge ("id","na]me","when")
ON tab."id" = merge."id"
WHEN MATCHED THEN
	UPDATE SET tab."id"=merge."id",tab."na]me"=merge."na]me",tab."when"=merge."when"
WHEN NOT MATCHED THEN
	INSERT ("id","na]me","when")
	VALUES (merge."id",merge."na]me",merge."when");
MERGE INTO "dbo"."t" AS tab
USING (VALUES
	(2,'',null)
) AS merge ("id","na]me","when")
ON tab."id" = merge."id"
WHEN MATCHED THEN
	UPDATE SET tab."id"=merge."id",tab."na]me"=merge."na]me",tab."when"=merge."when"
WHEN NOT MATCHED THEN
	INSERT ("id","na]me","when")
	VALUES (merge."id",merge."na]me",merge."when");
