if not exists (select 1 from [dbo].[t] where [id]=1)
	insert into [dbo].[t] ([id],[na]]me],[when]) values (1,'O''Brien' + CHAR(13) + CHAR(10) + 'x','2020-05-17')
else
	update [dbo].[t] set [id]=1,[na]]me]='O''Brien' + CHAR(13) + CHAR(10) + 'x',[when]='2020-05-17' where [id]=1;
if not exists (select 1 from [dbo].[t] where [id]=2)
	insert into [dbo].[t] ([id],[na]]me],[when]) values (2,'',null)
else
	update [dbo].[t] set [id]=2,[na]]me]='',[when]=null where [id]=2;
