insert into `a` (`id`,`part`,`price`) 
  values (1,'bolt',0.25) ;
