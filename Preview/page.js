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
//
// The page may change only in ways the source can follow: input that changes text inside one
// text node (typing, deleting within the node, a plain-text paste, spelling replacements, input
// methods). Everything else (paragraph and line breaks, formatting commands, drops, deletes that
// reach into other nodes, the engine's own undo) is prevented. Should the page change anyway
// (an input method is not preventable), it reports that the change could not be placed, and the
// host restores the page from the source.
(function () {
    "use strict";

    var bridge = null;
    var unsent = []; // messages posted before the channel was ready
    var timer = null;
    var scrollTimer = null;
    var pending = null; // { node, before }: the text node being edited and its text before
    var unplaced = false; // the page changed in a way that cannot be reported as a text edit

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

    // The kinds of input that change text inside one text node.
    var textInput = {
        insertText: true,
        insertReplacementText: true,
        insertFromPaste: true,
        insertCompositionText: true,
        deleteContentBackward: true,
        deleteContentForward: true,
        deleteWordBackward: true,
        deleteWordForward: true,
        deleteSoftLineBackward: true,
        deleteSoftLineForward: true
    };

    // The stretch of `node` that `event` changes, { start, end }, or null when the input reaches
    // beyond the node. The engine names the stretch in the event's target ranges; where it names
    // none, the selection is the stretch.
    function changedStretch(event, node) {
        var ranges = event.getTargetRanges ? event.getTargetRanges() : [];
        if (ranges.length === 0) {
            var selection = window.getSelection();
            ranges = selection && selection.rangeCount === 1 ? [selection.getRangeAt(0)] : [];
        }
        if (ranges.length !== 1) {
            return null;
        }
        var range = ranges[0];
        if (range.startContainer !== node || range.endContainer !== node) {
            return null;
        }
        return { start: range.startOffset, end: range.endOffset };
    }

    // The text an input brings: its data, or the plain text of what it carries (a paste), with
    // line breaks as in the source. Nothing for a delete.
    function insertedText(event) {
        if (typeof event.data === "string") {
            return event.data;
        }
        var data = event.dataTransfer;
        return data ? data.getData("text/plain").replace(/\r\n?/g, "\n") : "";
    }

    // Replaces [start, end) of `node` with `text` and puts the caret after it.
    function replaceInNode(node, start, end, text) {
        node.replaceData(start, end - start, text);
        var selection = window.getSelection();
        if (selection) {
            selection.collapse(node, start + text.length);
        }
    }

    function startEdit(node) {
        // A node already being edited keeps the text it had before the first keystroke.
        if (!pending || pending.node !== node) {
            if (pending) {
                reportEdit();
            }
            pending = { node: node, before: node.data };
        }
    }

    function scheduleReport() {
        if (timer !== null) {
            clearTimeout(timer);
        }
        timer = setTimeout(reportEdit, 250);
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
        if (timer !== null) {
            clearTimeout(timer);
        }
        timer = null;
        var edit = pending;
        pending = null;
        if (unplaced) {
            unplaced = false;
            post({ kind: "unplaced" });
            return;
        }
        if (!edit) {
            return;
        }
        // The edited node left the document after all: the page no longer matches the source.
        if (!edit.node.isConnected) {
            post({ kind: "unplaced" });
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
        var node = textInput[event.inputType] ? caretTextNode() : null;
        var stretch = node ? changedStretch(event, node) : null;
        if (!stretch) {
            if (event.cancelable) {
                event.preventDefault();
            } else {
                // Not preventable (an input method's composition): the page changes in a way
                // that cannot be reported.
                unplaced = true;
            }
            return;
        }
        startEdit(node);
        // A paste goes in as plain text, and so does a change that would empty the node: the
        // engine would take an emptied node out of the document, and a paste may bring markup.
        var isPaste = event.inputType === "insertFromPaste";
        var wholeNode = stretch.start === 0 && stretch.end === node.length;
        if ((isPaste || wholeNode) && event.cancelable) {
            event.preventDefault();
            replaceInNode(node, stretch.start, stretch.end, insertedText(event));
            scheduleReport();
        }
    }, true);

    document.addEventListener("input", function (event) {
        if (!event.isTrusted) {
            return;
        }
        scheduleReport();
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
