// Fetches changed stylesheets, images and fonts of the page again, in place: only the page's own
// URL for each changes (a "larkspur" query parameter), so that the engine cannot take the old one
// from its memory. Called with the changed files' URL paths (percent-encoded, as the page asked
// for them) and a number that is new for every call. Runs in the isolated world of the page
// script; the page's own scripts see nothing but the changed URLs.
(function (changedPaths, token) {
    'use strict';
    const changed = new Set(changedPaths);

    function isChanged(value, base) {
        try {
            const url = new URL(value, base);
            return url.protocol === 'lkpreview:' && changed.has(url.pathname);
        } catch (e) {
            return false;
        }
    }

    // `value` with the parameter set to this call's number; relative stays relative.
    function busted(value) {
        const hashAt = value.indexOf('#');
        const hash = hashAt < 0 ? '' : value.slice(hashAt);
        let main = hashAt < 0 ? value : value.slice(0, hashAt);
        main = main.replace(/([?&])larkspur=\d+(&|$)/, (all, lead, tail) => (tail ? lead : ''));
        main = main.replace(/[?&]$/, '');
        return main + (main.indexOf('?') < 0 ? '?' : '&') + 'larkspur=' + token + hash;
    }

    function bustedSrcset(value, base) {
        return value.split(',').map((candidate) => {
            const parts = candidate.trim().split(/\s+/);
            if (parts[0] && isChanged(parts[0], base))
                parts[0] = busted(parts[0]);
            return parts.join(' ');
        }).join(', ');
    }

    const cssURL = /url\(\s*(['"]?)([^'")]+)\1\s*\)/g;
    function bustedCSS(text, base) {
        return text.replace(cssURL, (all, quote, value) =>
            isChanged(value, base) ? 'url(' + quote + busted(value) + quote + ')' : all);
    }

    // A stylesheet link: the new one loads beside the old, which goes once it has, so that the
    // page is never shown unstyled.
    for (const link of Array.from(document.querySelectorAll('link[rel~="stylesheet" i][href]'))) {
        const href = link.getAttribute('href');
        if (!isChanged(href, document.baseURI))
            continue;
        const fresh = link.cloneNode(false);
        fresh.setAttribute('href', busted(href));
        const done = () => link.remove();
        fresh.addEventListener('load', done, {once: true});
        fresh.addEventListener('error', done, {once: true});
        link.after(fresh);
    }

    for (const element of Array.from(document.querySelectorAll('[src], [srcset], [poster], [style]'))) {
        const base = document.baseURI;
        for (const name of ['src', 'poster']) {
            const value = element.getAttribute(name);
            if (value && isChanged(value, base))
                element.setAttribute(name, busted(value));
        }
        const srcset = element.getAttribute('srcset');
        if (srcset)
            element.setAttribute('srcset', bustedSrcset(srcset, base));
        const style = element.getAttribute('style');
        if (style && style.indexOf('url(') >= 0) {
            const fresh = bustedCSS(style, base);
            if (fresh !== style)
                element.setAttribute('style', fresh);
        }
    }

    // Rules of the page's stylesheets that name a changed file (background images, fonts,
    // imported sheets) are put in again with the new URL.
    function replaceRule(container, i, text) {
        try {
            container.deleteRule(i);
            container.insertRule(text, i);
        } catch (e) {
            console.debug('larkspur: rule not refreshed', e);
        }
    }

    function refreshRules(container, base) {
        let rules;
        try {
            rules = container.cssRules;
        } catch (e) {
            return;
        }
        for (let i = 0; i < rules.length; ++i) {
            const rule = rules[i];
            if (rule.styleSheet) { // @import
                if (rule.href && isChanged(rule.href, base))
                    replaceRule(container, i, rule.cssText.replace(rule.href, busted(rule.href)));
                else
                    refreshRules(rule.styleSheet, rule.styleSheet.href || base);
                continue;
            }
            if (rule.cssRules) { // @media, @supports and the like
                refreshRules(rule, base);
                continue;
            }
            const text = rule.cssText;
            if (text.indexOf('url(') < 0)
                continue;
            const fresh = bustedCSS(text, base);
            if (fresh !== text)
                replaceRule(container, i, fresh);
        }
    }
    for (const sheet of Array.from(document.styleSheets))
        refreshRules(sheet, sheet.href || document.baseURI);
    return true;
})
