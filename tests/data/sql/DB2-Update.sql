update "dbo"."t" set "na]me"='O''Brien
x',"when"=TIMESTAMP_FORMAT('17.05.2020','DD.MM.YYYY')
where "id"=1 ;
update "dbo"."t" set "na]me"='',"when"=null
where "id"=2 ;
