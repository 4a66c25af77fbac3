// The preview's page script. It runs once per load, after the document is parsed, in the main
// frame and in an isolated world of its own: the page's scripts share the DOM with it but can
// neither see nor replace its functions, its timers or the bridge object.
//
// It reports two things to the host over the bridge "htmlChanged":
// - a text edit, 250 ms after the last input: the edited text node's text before the first and
//   after the last keystroke of the burst, and the node's place among the text nodes that read
//   the same as its old text (occurrence, 0-based, -1 if not met; total);
// - the window's scroll offset, 120 ms after the last scroll event.
// Only the browser's own (trusted) input events count, so a page script that dispatches made-up
// input events cannot write into the source.
(function () {
    "use strict";

    var bridge = null;
    var unsent = []; // messages posted before the channel was ready
    var timer = null;
    var scrollTimer = null;
    var pending = null; // { node, before }: the text node being edited and its text before

    function post(message) {
        if (bridge) {
            bridge.post(message);
        } else {
            unsent.push(message);
        }
    }

    new QWebChannel(qt.webChannelTransport, function (channel) {
        bridge = channel.objects.htmlChanged;
        var waiting = unsent;
        unsent = [];
        for (var i = 0; i < waiting.length; i += 1) {
            bridge.post(waiting[i]);
        }
    });

    function caretTextNode() {
        var selection = window.getSelection();
        if (!selection || selection.rangeCount < 1) {
            return null;
        }
        var node = selection.anchorNode;
        return node && node.nodeType === 3 ? node : null;
    }

    // The place of `edited` among the text nodes whose text equals `before`, the edited node
    // counted with its old text.
    function placeAmongEqualTexts(edited, before) {
        var occurrence = -1;
        var total = 0;
        var root = document.documentElement;
        if (!root) {
            return { occurrence: occurrence, total: total };
        }
        var walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            var text = node === edited ? before : node.data;
            if (text === before) {
                if (node === edited) {
                    occurrence = total;
                }
                total += 1;
            }
        }
        return { occurrence: occurrence, total: total };
    }

    function reportEdit() {
        timer = null;
        var edit = pending;
        pending = null;
        // A node that left the document, or anything but a text node, is a structural change:
        // it is not reported, and the source stays as it is.
        if (!edit || edit.node.nodeType !== 3 || !edit.node.isConnected) {
            return;
        }
        var after = edit.node.data;
        if (after === edit.before) {
            return;
        }
        var place = placeAmongEqualTexts(edit.node, edit.before);
        post({
            kind: "text",
            before: edit.before,
            after: after,
            occurrence: place.occurrence,
            total: place.total
        });
    }

    document.addEventListener("beforeinput", function (event) {
        if (!event.isTrusted) {
            return;
        }
        var node = caretTextNode();
        if (!node) {
            pending = null;
            return;
        }
        // A node already being edited keeps the text it had before the first keystroke.
        if (!pending || pending.node !== node) {
            pending = { node: node, before: node.data };
        }
    }, true);

    document.addEventListener("input", function (event) {
        if (!event.isTrusted) {
            return;
        }
        if (timer !== null) {
            clearTimeout(timer);
        }
        timer = setTimeout(reportEdit, 250);
    }, true);

    window.addEventListener("scroll", function () {
        if (scrollTimer !== null) {
            clearTimeout(scrollTimer);
        }
        scrollTimer = setTimeout(function () {
            scrollTimer = null;
            post({ kind: "scroll", x: window.scrollX, y: window.scrollY });
        }, 120);
    }, true);
})();
