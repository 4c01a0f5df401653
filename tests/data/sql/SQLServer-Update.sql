update [dbo].[t] set [na]]me]='O''Brien' + CHAR(13) + CHAR(10) + 'x',[when]='2020-05-17'
where [id]=1 ;
update [dbo].[t] set [na]]me]='',[when]=null
where [id]=2 ;
