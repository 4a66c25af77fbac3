for(;;){a=/[/{]/g;b=`${{c:1}}`;if(d)/x/.test(e);f++
--g}<!-- h;i
--> j
return
k