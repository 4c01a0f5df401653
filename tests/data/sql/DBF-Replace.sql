delete from [t];
insert into [t] ([id],[na]]me],[when]) 
  values (1,'O''Brien
x','17-05-2020') ;
insert into [t] ([id],[na]]me],[when]) 
  values (2,'',null) ;
