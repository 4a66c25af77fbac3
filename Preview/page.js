// The preview's page script. It runs once per load, after the document is parsed, in the main
// frame and in an isolated world of its own: the page's scripts share the DOM with it but can
// neither see nor replace its functions, its timers or the bridge object.
//
// It reports these to the host over the bridge "htmlChanged":
// - a text edit, 250 ms after the last input: the edited text node's text before the first and
//   after the last keystroke of the burst, and the node's place among the text nodes that read
//   the same as its old text (occurrence, 0-based, -1 if not met; total);
// - the window's scroll offset, 120 ms after the last scroll event;
// - the element at the top of the view, at most once a frame, while the reader scrolls the page
//   (not when the host, the outline or an update scrolled it);
// - where the element that the host outlines now stands, when scrolling or layout moved it;
// - the element (and the text in it) that the reader clicked;
// - a link that the reader Ctrl+clicked, for the host to open;
// - an input it refused, and why ("structure": paragraphs, line breaks, formatting, deletes and
//   drops that reach beyond one text node; "undo": the page's own undo and redo; "script": the
//   edited text was changed by other means than the reader's input).
// The host brings the page to a new source in place with `larkspurPreview.update`, asks where
// an element is with `larkspurPreview.outline` and puts one at the top of the view with
// `larkspurPreview.scrollToElement` (see there); the functions live in this script's world, out
// of the page's reach.
//
// Only the browser's own (trusted) input events count, so a page script that dispatches made-up
// input events cannot write into the source; and only the text those events left: the node's text
// is recorded after each of them, and an edit whose node reads otherwise when it is reported (a
// page script wrote into it) is not reported but undone in the page.
//
// Form fields (input, textarea, select) and the parts that the page itself made editable
// (contenteditable) belong to the page: input there is left to them and never reported.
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
    var pending = null; // { node, before, typed }: the text node being edited, its text before
                        // the burst and after the reader's last input in it
    var posted = 0; // text edits posted since the load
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

    // Whether `target` lies in a form field or in a part that the page made editable itself.
    function ownedByPage(target) {
        var element = target && (target.nodeType === 1 ? target : target.parentElement);
        if (!element) {
            return false;
        }
        if (element.closest("input, textarea, select")) {
            return true;
        }
        var editable = element.closest("[contenteditable]");
        return editable !== null && editable.getAttribute("contenteditable").toLowerCase() !== "false";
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
            pending = { node: node, before: node.data, typed: node.data };
        }
    }

    // Notes the text that the reader's input left in the pending node.
    function noteTyped() {
        if (pending) {
            pending.typed = pending.node.data;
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

    // Posts the pending edit, if any; true when something was posted.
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
            return true;
        }
        if (!edit) {
            return false;
        }
        // The edited node left the document after all: the page no longer matches the source.
        if (!edit.node.isConnected) {
            post({ kind: "unplaced" });
            return true;
        }
        var after = edit.node.data;
        if (after !== edit.typed) {
            // Not the reader's text: the page goes back to the source, which stays as it is.
            var model = shown ? modelOf.get(edit.node) : null;
            if (model && model.nodeType === 3) {
                edit.node.data = model.data;
                post({ kind: "refused", reason: "script" });
            } else {
                post({ kind: "unplaced", reason: "script" });
            }
            return true;
        }
        if (after === edit.before) {
            return false;
        }
        // The page shows the edit now, and the source will once it is merged: updates compare
        // with that (a refused edit reloads the page).
        if (shown) {
            var shownNode = modelOf.get(edit.node);
            if (shownNode && shownNode.nodeType === 3) {
                shownNode.data = after;
            }
        }
        posted += 1;
        var place = placeAmongEqualTexts(edit.node, edit.before);
        post({
            kind: "text",
            before: edit.before,
            after: after,
            occurrence: place.occurrence,
            total: place.total
        });
        return true;
    }

    // Whether `event` goes to the page's own field or editable part. In design mode the whole
    // document is the target of input; the caret tells where it goes.
    function forThePage(event) {
        var selection = window.getSelection();
        return ownedByPage(event.target) || (selection !== null && ownedByPage(selection.anchorNode));
    }

    document.addEventListener("beforeinput", function (event) {
        if (!event.isTrusted || forThePage(event)) {
            return;
        }
        var node = textInput[event.inputType] ? caretTextNode() : null;
        var stretch = node ? changedStretch(event, node) : null;
        if (!stretch) {
            if (event.cancelable) {
                event.preventDefault();
                var undo = event.inputType === "historyUndo" || event.inputType === "historyRedo";
                post({ kind: "refused", reason: undo ? "undo" : "structure" });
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
            noteTyped();
            scheduleReport();
        }
    }, true);

    document.addEventListener("input", function (event) {
        if (!event.isTrusted || forThePage(event)) {
            return;
        }
        noteTyped();
        scheduleReport();
    }, true);

    // ---- Updates in place ----
    //
    // `shown` is the source the page shows, parsed into an inert document, and `live` maps each
    // of its nodes to the node of the page that shows it. An update parses the new source and
    // compares it with `shown`: only what changed between the two sources is done to the page
    // (and to `shown`, which thus follows the source), so what the page's scripts, the reader's
    // input and the edits in the page did elsewhere stays as it is (form values, open details,
    // the caret, nodes the scripts added). Unchanged subtrees are recognised as equal and left
    // alone, so an update costs little more than parsing the new source.

    var shown = null;
    var shownFixed = "";
    var live = null;
    var modelOf = null; // the other way round: the node of `shown` that a node of the page shows

    function link(model, node) {
        live.set(model, node);
        modelOf.set(node, model);
    }

    function parse(text) {
        return new DOMParser().parseFromString(text, "text/html");
    }

    function sameKind(a, b) {
        return a.nodeType === b.nodeType && a.nodeName === b.nodeName;
    }

    // Pairs the nodes below the parsed `from` with those below the page's `to`, child by child
    // and in order; page nodes that the source does not have (added by scripts) are passed over.
    // Where scripts added some, a node of the same kind that reads exactly as the source's, a
    // little further on, is taken before one that does not.
    function pair(from, to) {
        link(from, to);
        if (from.nodeName === "NOSCRIPT") {
            return;
        }
        var added = to.childNodes.length > from.childNodes.length;
        var next = to.firstChild;
        for (var child = from.firstChild; child; child = child.nextSibling) {
            var candidate = next;
            while (candidate && !sameKind(child, candidate)) {
                candidate = candidate.nextSibling;
            }
            if (added && candidate && !candidate.isEqualNode(child)) {
                var look = candidate.nextSibling;
                for (var k = 0; look && k < 8; look = look.nextSibling, k += 1) {
                    if (sameKind(child, look) && look.isEqualNode(child)) {
                        candidate = look;
                        break;
                    }
                }
            }
            if (candidate) {
                pair(child, candidate);
                next = candidate.nextSibling;
            }
        }
    }

    function Reload(reason) {
        this.reason = reason;
    }

    function isStylesheet(element) {
        return element.nodeName === "LINK" && /(^|\s)stylesheet(\s|$)/i.test(element.getAttribute("rel") || "");
    }

    // What of a source an update cannot bring into a page that runs: its scripts, its head apart
    // from title, meta, style and stylesheet links, noscript content, the document type, and the
    // event handler attributes of <html> and <body>.
    function fixedParts(doc) {
        var parts = [];
        var type = doc.doctype;
        parts.push(type ? type.name + "|" + type.publicId + "|" + type.systemId : "");
        var fixed = doc.querySelectorAll("script, noscript");
        for (var i = 0; i < fixed.length; i += 1) {
            parts.push(fixed[i].outerHTML);
        }
        var head = doc.head ? doc.head.children : [];
        for (var k = 0; k < head.length; k += 1) {
            var name = head[k].nodeName;
            if (name !== "TITLE" && name !== "META" && name !== "STYLE" && !isStylesheet(head[k])) {
                parts.push(head[k].outerHTML);
            }
        }
        [doc.documentElement, doc.body].forEach(function (element) {
            var attributes = element ? element.attributes : [];
            for (var a = 0; a < attributes.length; a += 1) {
                if (/^on/i.test(attributes[a].name)) {
                    parts.push(element.nodeName + " " + attributes[a].name + "=" + attributes[a].value);
                }
            }
        });
        return parts.join("\u0000");
    }

    // Applies the attribute changes from `before` to `after` to the page's `target` and to
    // `before` itself.
    function updateAttributes(before, after, target) {
        var i;
        var attributes = after.attributes;
        for (i = 0; i < attributes.length; i += 1) {
            var name = attributes[i].name;
            var value = attributes[i].value;
            if (before.getAttribute(name) !== value) {
                before.setAttribute(name, value);
                if (target.getAttribute(name) !== value) {
                    target.setAttribute(name, value);
                }
            }
        }
        attributes = before.attributes;
        for (i = attributes.length - 1; i >= 0; i -= 1) {
            var gone = attributes[i].name;
            if (!after.hasAttribute(gone)) {
                before.removeAttribute(gone);
                target.removeAttribute(gone);
            }
        }
    }

    // A stylesheet link whose address changed: the new sheet loads beside the old one, which
    // goes once the new one is there, so the page is never shown unstyled.
    function swapStylesheet(after, target) {
        var fresh = document.importNode(after, false);
        target.parentNode.insertBefore(fresh, target.nextSibling);
        var done = function () {
            if (target.parentNode) {
                target.parentNode.removeChild(target);
            }
        };
        fresh.addEventListener("load", done);
        fresh.addEventListener("error", done);
        return fresh;
    }

    // Pairs an imported copy with the parsed subtree it was made from.
    function pairCopy(from, to) {
        link(from, to);
        for (var a = from.firstChild, b = to.firstChild; a && b; a = a.nextSibling, b = b.nextSibling) {
            pairCopy(a, b);
        }
    }

    // Brings `before` (a node of `shown`) and the page's `target`, which shows it, to `after`.
    function updateNode(before, after, target) {
        if (after.nodeType === 1) {
            if (isStylesheet(after) && before.getAttribute("href") !== after.getAttribute("href")) {
                link(before, swapStylesheet(after, target));
                updateAttributes(before, after, before);
                return;
            }
            updateAttributes(before, after, target);
            if (after.nodeName === "TEMPLATE" && before.innerHTML !== after.innerHTML) {
                before.innerHTML = after.innerHTML;
                target.innerHTML = after.innerHTML;
            }
        } else if (after.nodeType === 3 || after.nodeType === 8) {
            if (before.data !== after.data) {
                before.data = after.data;
                if (target.data !== after.data) {
                    target.data = after.data;
                }
            }
        }
        if (after.nodeName !== "NOSCRIPT") {
            updateChildren(before, after, target);
        }
    }

    // Puts `node` into `parent` after `previous` (at the start when there is none), unless it
    // already stands somewhere after it: nodes in their order are never moved, so that a
    // focused field or a playing video keeps its state.
    function place(parent, node, previous) {
        if (node.parentNode === parent) {
            if (!previous || previous.parentNode !== parent
                || (previous.compareDocumentPosition(node) & Node.DOCUMENT_POSITION_FOLLOWING)) {
                return;
            }
        }
        var reference = previous && previous.parentNode === parent ? previous.nextSibling : parent.firstChild;
        parent.insertBefore(node, reference);
    }

    // The old child of `olds` that `child` continues: by id where it has one, else by kind and
    // name in order, with a short look ahead, so that an unchanged child is found again past an
    // inserted or removed one. { index, equal }, index -1 for none.
    function matchChild(child, olds, taken, cursor, byId, newIds) {
        var id = child.nodeType === 1 ? child.id : "";
        if (id) {
            var k = byId ? byId.get(id) : undefined;
            if (k !== undefined && !taken[k] && sameKind(olds[k], child)) {
                return { index: k, equal: olds[k].isEqualNode(child) };
            }
        }
        // Without an id, or one that was taken already (ids are not always unique).
        var similar = -1;
        for (var i = cursor; i < olds.length && i < cursor + 8; i += 1) {
            var old = olds[i];
            if (taken[i]) {
                continue;
            }
            if (old.nodeType === 1 && old.id && old.id !== id && newIds.has(old.id)) {
                break; // it waits for its id further on
            }
            if (!sameKind(old, child)) {
                continue;
            }
            if (old.isEqualNode(child)) {
                return { index: i, equal: true };
            }
            if (similar < 0) {
                similar = i;
            }
        }
        // A similar child that equals the next new one stays for that: this one is new.
        if (similar >= 0 && child.nextSibling && olds[similar].isEqualNode(child.nextSibling)) {
            similar = -1;
        }
        return { index: similar, equal: false };
    }

    function updateChildren(before, after, target) {
        var olds = Array.prototype.slice.call(before.childNodes);
        var news = Array.prototype.slice.call(after.childNodes);
        var taken = new Array(olds.length);
        var byId = null;
        var newIds = new Set();
        var i;
        for (i = 0; i < olds.length; i += 1) {
            if (olds[i].nodeType === 1 && olds[i].id) {
                byId = byId || new Map();
                if (!byId.has(olds[i].id)) {
                    byId.set(olds[i].id, i);
                }
            }
        }
        if (byId) {
            for (i = 0; i < news.length; i += 1) {
                if (news[i].nodeType === 1 && news[i].id) {
                    newIds.add(news[i].id);
                }
            }
        }
        var cursor = 0;
        var previous = null;     // in the page
        var previousShown = null; // in `shown`
        for (var n = 0; n < news.length; n += 1) {
            var child = news[n];
            var match = matchChild(child, olds, taken, cursor, byId, newIds);
            var node;
            var model;
            if (match.index >= 0) {
                taken[match.index] = true;
                while (cursor < olds.length && taken[cursor]) {
                    cursor += 1;
                }
                model = olds[match.index];
                if (!match.equal) {
                    node = live.get(model);
                    if (!node) {
                        throw new Reload("a changed node has no counterpart in the page");
                    }
                    updateNode(model, child, node);
                }
                node = live.get(model);
            } else {
                if (child.nodeName === "SCRIPT" || (child.querySelector && child.querySelector("script"))) {
                    throw new Reload("a script moved");
                }
                node = document.importNode(child, true);
                model = child; // moves from the new parse into `shown`
                pairCopy(model, node);
            }
            if (node) {
                place(target, node, previous);
                previous = node;
            }
            place(before, model, previousShown);
            previousShown = model;
        }
        for (i = 0; i < olds.length; i += 1) {
            if (!taken[i]) {
                var gone = live.get(olds[i]);
                if (gone && gone.parentNode) {
                    gone.parentNode.removeChild(gone);
                }
                before.removeChild(olds[i]);
            }
        }
    }

    // The element at the top of the view and where it stands, to keep it there.
    function scrollAnchor() {
        var probes = [1, 16, 48, 96];
        for (var i = 0; i < probes.length; i += 1) {
            var element = document.elementFromPoint(window.innerWidth / 2, probes[i]);
            if (element && element !== document.body && element !== document.documentElement) {
                return { element: element, top: element.getBoundingClientRect().top };
            }
        }
        return null;
    }

    function keepScroll(anchor) {
        if (anchor && anchor.element.isConnected) {
            var shift = anchor.element.getBoundingClientRect().top - anchor.top;
            if (shift !== 0) {
                window.scrollBy(0, shift);
                ownScroll();
            }
        }
    }

    // Makes `shown` the parse of `loaded`, the source the page was loaded from, unless it is
    // there already; whether it is there now.
    function holdBase(loaded) {
        if (!shown && typeof loaded === "string") {
            shown = parse(loaded);
            shownFixed = fixedParts(shown);
            live = new WeakMap();
            modelOf = new WeakMap();
            ordinals = null;
            pair(shown, document);
        }
        return shown !== null;
    }

    // Brings the page to `source`; `loaded`, the source the page was loaded from, is needed
    // by the first update after a load; `handled`, the number of text edits of this page that the
    // host has handled. Answers "updated"; "deferred" when an edit in the page was still waiting
    // to be reported (it is posted now) or is on its way to the host, which `source` then does
    // not hold yet (update again once it has arrived); "base" when `loaded` is needed;
    // "reload: <reason>" when only a reload can show `source`.
    function update(source, loaded, handled) {
        if (reportEdit() || handled < posted) {
            return "deferred";
        }
        if (!holdBase(loaded)) {
            return "base";
        }
        var next = parse(source);
        try {
            var nextFixed = fixedParts(next);
            if (nextFixed !== shownFixed) {
                throw new Reload("scripts or head changed");
            }
            var anchor = scrollAnchor();
            ordinals = null;
            updateNode(shown, next, document);
            shownFixed = nextFixed;
            keepScroll(anchor);
            followOutline();
            return "updated";
        } catch (error) {
            shown = null;
            live = null;
            modelOf = null;
            return "reload: " + (error instanceof Reload ? error.reason : String(error));
        }
    }

    // ---- Where the reader is ----
    //
    // The host and the page name an element by its lowercase tag name and its place among the
    // elements of that name in the source, in document order. The page finds it in `shown`, the
    // parsed source, so that elements the page's scripts added, and the content of noscript, do
    // not count; the host hands over the source when the page has loaded (until then, and should
    // it not come, the page itself is read). The outline is drawn by the host over
    // the page: the page only tells where the element is (in CSS pixels of the viewport), when
    // asked and whenever scrolling or layout moves it.

    var outlined = null; // the element of the page the host outlines
    var outlineFrame = 0;
    var outlineRequest = -1; // the host's serial of the request that named `outlined`
    var layoutWatch = null;

    // The elements of `doc` whose lowercase name is `name`, in document order. SVG's names in
    // mixed case (linearGradient) are not found by the lowercase one alone.
    function elementsNamed(doc, name) {
        var list = doc.getElementsByTagName(name);
        if (list.length > 0) {
            return list;
        }
        return Array.prototype.filter.call(doc.querySelectorAll("svg *"), function (element) {
            return element.localName.toLowerCase() === name;
        });
    }

    function pageElement(name, ordinal) {
        var element = elementsNamed(shown || document, name)[ordinal];
        if (!element) {
            return null;
        }
        return shown ? live.get(element) || null : element;
    }

    // The place of `element` of the page, or of the nearest element around it that the source
    // has: { name, ordinal, element }, or null.
    function placeOf(element) {
        for (; element && element.nodeType === 1; element = element.parentElement) {
            var name = element.localName;
            if (name === "html" || name === "body") {
                return null;
            }
            var same = (shown || document).getElementsByTagName(element.tagName);
            for (var i = 0; i < same.length; i += 1) {
                if ((shown ? live.get(same[i]) : same[i]) === element) {
                    return { name: name.toLowerCase(), ordinal: i, element: element };
                }
            }
        }
        return null;
    }

    function outlineBox() {
        if (!outlined || !outlined.isConnected) {
            return null;
        }
        var box = outlined.getBoundingClientRect();
        if (box.width === 0 && box.height === 0) {
            return null;
        }
        return { x: box.left, y: box.top, width: box.width, height: box.height };
    }

    function reportOutline() {
        outlineFrame = 0;
        var box = outlineBox();
        var message = { kind: "outline", request: outlineRequest };
        post(box ? Object.assign(message, box) : message);
    }

    function followOutline() {
        if (outlined && !outlineFrame) {
            outlineFrame = requestAnimationFrame(reportOutline);
        }
    }

    // Outlines the element at `place` ({ name, ordinal }, or null for none), scrolled into view
    // first when `reveal` and it is off-screen; answers where it is, or null. Later reports of
    // where it moved name `request`, the host's serial of this request.
    function outline(place, reveal, loaded, request) {
        holdBase(loaded);
        outlineRequest = request;
        outlined = place ? pageElement(place.name, place.ordinal) : null;
        if (layoutWatch) {
            layoutWatch.disconnect();
        }
        if (!outlined) {
            return null;
        }
        var box = outlineBox();
        if (box && reveal && (box.y + box.height < 0 || box.y > window.innerHeight || box.x + box.width < 0
                || box.x > window.innerWidth)) {
            outlined.scrollIntoView({ block: "center", inline: "nearest" });
            ownScroll();
            box = outlineBox();
        }
        // Images and fonts that arrive later, or the page's scripts, may move it.
        layoutWatch = layoutWatch || new ResizeObserver(followOutline);
        layoutWatch.observe(outlined);
        if (document.body) {
            layoutWatch.observe(document.body);
        }
        return box;
    }


    // ---- Scrolling along with the code ----
    //
    // The side the reader scrolls leads. The page reports the element at the top of its view
    // only for scrolling that follows the reader's own input in the page (a wheel, a key, a
    // press on the scroll bar, a touch), once a frame; what the host, the outline, an update in
    // place or the restored offset of a reload scrolled is the page following, and is not
    // reported back.

    var ordinals = null; // element of `shown` (or of the page before it is held) -> its ordinal
    var ownY = null;     // the offset the page was last scrolled to by this script
    var readerInput = -Infinity; // time of the reader's last scrolling input
    var pointerHeld = false;
    var topFrame = 0;
    var lastTop = null; // "name ordinal" of the element last reported at the top
    var readerScrollMs = 1000; // how long after an input scrolling counts as the reader's

    function ownScroll() {
        ownY = window.scrollY;
    }

    // The place of `element` of the page, from one pass over the source's elements kept until
    // the page changes: { name, ordinal }, or null for elements the source does not have.
    function indexedPlace(element) {
        if (!ordinals) {
            ordinals = new WeakMap();
            var counts = new Map();
            var all = (shown || document).getElementsByTagName("*");
            for (var i = 0; i < all.length; i += 1) {
                var name = all[i].localName.toLowerCase();
                var count = counts.get(name) || 0;
                ordinals.set(all[i], count);
                counts.set(name, count + 1);
            }
        }
        for (; element && element.nodeType === 1; element = element.parentElement) {
            var localName = element.localName.toLowerCase();
            if (localName === "html" || localName === "body") {
                return null;
            }
            var model = shown ? modelOf.get(element) : element;
            var ordinal = model ? ordinals.get(model) : undefined;
            if (ordinal !== undefined) {
                return { name: localName, ordinal: ordinal };
            }
        }
        return null;
    }

    // The first child element of `parent` that reaches below the top of the view, found by
    // halving (children stand in document order down the page), or null.
    function firstChildBelowTop(parent) {
        var children = parent.children;
        var low = 0;
        var high = children.length;
        while (low < high) {
            var middle = (low + high) >> 1;
            if (children[middle].getBoundingClientRect().bottom <= 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low < children.length ? children[low] : null;
    }

    // The innermost element at the top of the view. Where the top falls between elements (a
    // margin), the first one below it rather than the element around them.
    function topElement() {
        var probes = [1, 16, 48, 96];
        for (var i = 0; i < probes.length; i += 1) {
            var element = document.elementFromPoint(window.innerWidth / 2, probes[i]);
            if (!element) {
                continue;
            }
            if (element === document.documentElement) {
                element = document.body;
            }
            while (element && element.getBoundingClientRect().top < -1 && element.children.length > 0) {
                var child = firstChildBelowTop(element);
                if (!child || child.getBoundingClientRect().top > probes[i]) {
                    break;
                }
                element = child;
            }
            if (element && element !== document.body) {
                return element;
            }
        }
        return null;
    }

    function reportTop() {
        topFrame = 0;
        var place = indexedPlace(topElement());
        var key = place ? place.name + " " + place.ordinal : null;
        if (place && key !== lastTop) {
            lastTop = key;
            post({ kind: "top", name: place.name, ordinal: place.ordinal });
        }
    }

    function noteReaderInput(event) {
        if (event.isTrusted) {
            readerInput = performance.now();
        }
    }
    ["wheel", "keydown", "touchstart", "touchmove"].forEach(function (type) {
        window.addEventListener(type, noteReaderInput, { capture: true, passive: true });
    });
    window.addEventListener("mousedown", function (event) {
        pointerHeld = event.isTrusted;
        noteReaderInput(event);
    }, true);
    window.addEventListener("mouseup", function () {
        pointerHeld = false;
    }, true);

    window.addEventListener("scroll", function (event) {
        if (event.target !== document || topFrame) {
            return;
        }
        if (ownY !== null && Math.abs(window.scrollY - ownY) < 1) {
            return; // where this script put it
        }
        ownY = null;
        if (pointerHeld || performance.now() - readerInput < readerScrollMs) {
            topFrame = requestAnimationFrame(reportTop);
        }
    }, true);

    // Puts the top of the element at `place` ({ name, ordinal }) at the top of the view (as far
    // as the page reaches). Answers the vertical offset it scrolled to, or null when the page
    // has no such element or it takes no room (it is not shown).
    function scrollToElement(place, loaded) {
        holdBase(loaded);
        var element = place ? pageElement(place.name, place.ordinal) : null;
        if (!element) {
            return null;
        }
        var box = element.getBoundingClientRect();
        // What the head holds stands above the page's first line.
        var top = document.head && document.head.contains(element) ? 0 : window.scrollY + box.top;
        if (top !== 0 && box.width === 0 && box.height === 0) {
            return null;
        }
        window.scrollTo({ left: window.scrollX, top: top, behavior: "instant" });
        ownScroll();
        lastTop = place.name + " " + place.ordinal;
        return window.scrollY;
    }

    window.addEventListener("scroll", followOutline, true);
    window.addEventListener("resize", followOutline);

    // A click tells the host which element's source to show: the place of the clicked text's
    // element, and the clicked text node with the offset in it when it is that element's own.
    // A click that ends a selection tells nothing. A Ctrl+click on a link asks the host to open
    // the link instead; the page itself never follows it.
    document.addEventListener("click", function (event) {
        var selection = window.getSelection();
        if (!event.isTrusted || event.button !== 0) {
            return;
        }
        var anchor = event.target && event.target.nodeType === 1 ? event.target.closest("a[href]") : null;
        if (anchor && event.ctrlKey) {
            event.preventDefault();
            post({ kind: "link", href: anchor.href });
            return;
        }
        if (selection && !selection.isCollapsed) {
            return;
        }
        var target = event.target;
        var place = placeOf(target && target.nodeType === 1 ? target : target && target.parentElement);
        if (!place) {
            return;
        }
        var message = { kind: "place", name: place.name, ordinal: place.ordinal };
        var point = document.caretRangeFromPoint(event.clientX, event.clientY);
        if (point && point.startContainer.nodeType === 3 && point.startContainer.parentNode === place.element) {
            message.text = point.startContainer.data;
            message.offset = point.startOffset;
        }
        post(message);
    }, true);

    window.larkspurPreview = {
        update: function (request) {
            return update(request.source, request.loaded, request.handled);
        },
        outline: function (request) {
            return outline(request.place, request.reveal, request.loaded, request.request);
        },
        scrollToElement: function (request) {
            return scrollToElement(request.place, request.loaded);
        }
    };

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
