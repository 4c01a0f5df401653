update "dbo"."t" set "na]me"='O''Brien'||CHR(13)||CHR(10)||'x',"when"=to_date('17.05.2020','DD.MM.YYYY')
where "id"=1 ;
update "dbo"."t" set "na]me"='',"when"=null
where "id"=2 ;
