MERGE INTO "dbo"."t" USING dual ON ("id"=1)
WHEN MATCHED THEN UPDATE SET "na]me"='O''Brien'||CHR(13)||CHR(10)||'x',"when"=to_date('17.05.2020','DD.MM.YYYY')
WHEN NOT MATCHED THEN INSERT ("id","na]me","when")
VALUES (1,'O''Brien'||CHR(13)||CHR(10)||'x',to_date('17.05.2020','DD.MM.YYYY'));
MERGE INTO "dbo"."t" USING dual ON ("id"=2)
WHEN MATCHED THEN UPDATE SET "na]me"='',"when"=null
WHEN NOT MATCHED THEN INSERT ("id","na]me","when")
VALUES (2,'',null);
