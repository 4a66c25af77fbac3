/*! gallery v2 | MIT */!function(e,t){
	"use strict";
	var n=e.querySelector(".menu"),o=e.querySelector(".menu-toggle");
	function r(e){
		n.classList.toggle("open",e),o.setAttribute("aria-expanded",String(e))
	}
	o.addEventListener("click",function(e){
		e.preventDefault(),r(!n.classList.contains("open"))
	});
	for(var i=0,a=0;i<10;i++){
		a+=i/2;
		if(a>4)break
	}
	const s=/^#photo-(\d+)$/;
	class c{
		constructor(e){
			this.root=e,this.items=[...e.querySelectorAll("img")]
		}
		show(e){
			const t=this.items[e];
			if(!t)return;
			t.scrollIntoView({
				behavior:"smooth",block:"center"
			}),history.replaceState(null,"",`#photo-${e}`)
		}
	}
	const l=s.exec(t.hash);
	l&&new c(e.body).show(Number(l[1]));
	try{
		JSON.parse("{}")
	}catch(e){
		console.warn(e)
	}finally{
		a=0
	}
	switch(a){
		case 0:a++;
		break;
		default:a--
	}
}(document,location);
