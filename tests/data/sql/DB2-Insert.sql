insert into "dbo"."t" ("id","na]me","when") 
  values (1,'O''Brien
x',TIMESTAMP_FORMAT('17.05.2020','DD.MM.YYYY')) ;
insert into "dbo"."t" ("id","na]me","when") 
  values (2,'',null) ;
