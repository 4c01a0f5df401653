delete from [dbo].[t];
insert into [dbo].[t] ([id],[na]]me],[when]) 
  values (1,'O''Brien
x','17-05-2020') ;
insert into [dbo].[t] ([id],[na]]me],[when]) 
  values (2,'',null) ;
