insert into "dbo"."t" ("id","na]me","when") 
  values (1,'O''Brien'||CHR(13)||CHR(10)||'x',to_date('17.05.2020','DD.MM.YYYY')) ;
insert into "dbo"."t" ("id","na]me","when") 
  values (2,'',null) ;
