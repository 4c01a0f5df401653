delete from [dbo].[t];
insert into [dbo].[t] ([id],[na]]me],[when]) 
  values (1,'O''Brien' + CHAR(13) + CHAR(10) + 'x','2020-05-17') ;
insert into [dbo].[t] ([id],[na]]me],[when]) 
  values (2,'',null) ;
