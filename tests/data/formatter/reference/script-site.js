// Site behaviour: the menu toggle and a small gallery.
(function () {
	'use strict';

	var menu = document.querySelector('.menu'),
	toggle = document.querySelector('.menu-toggle');

	/**
         * Opens or closes the menu.
         */
	function setOpen(open) {
		menu.classList.toggle('open', open);
		toggle.setAttribute('aria-expanded', String(open));
	}

	toggle.addEventListener('click', function (event) {
		event.preventDefault();
		setOpen(!menu.classList.contains('open'));
	});

	const pattern = /^#photo-(\d+)$/;
	class Gallery {
		constructor(root) {
			this.root = root;
			this.items = [...root.querySelectorAll('img')];
		}
		show(index) {
			const item = this.items[index];
			if (!item) {
				return;
			}
			item.scrollIntoView({
				behavior: 'smooth',
				block: 'center'
			});
			history.replaceState(null, '', `#photo-${index}`);
		}
	}

	const match = pattern.exec(location.hash);
	if (match) new Gallery(document.body).show(Number(match[1]));
})();
