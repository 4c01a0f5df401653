insert into `b` (`id`,`part`,`price`) 
  values (2,'nut',0.1) ;
insert into `b` (`id`,`part`,`price`) 
  values (3,'gear, small',12) ;
