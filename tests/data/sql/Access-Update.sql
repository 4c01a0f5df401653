update [dbo].[t] set [na]]me]='O''Brien
x',[when]='17-05-2020'
where [id]=1 ;
update [dbo].[t] set [na]]me]='',[when]=null
where [id]=2 ;
