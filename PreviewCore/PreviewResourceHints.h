#pragma once

#include <QStringView>

// A cheap look at HTML text, used to decide whether the preview pane should explain why linked
// files may be missing, or that PHP is not run.
namespace PreviewResourceHints {

// Whether `html` seems to reference a file of the local site: some occurrence of "src=",
// "href=", "srcset=" or "data-src=" (any letter case, anywhere in the text, not only in tags)
// is followed, after any double quotes, single quotes and spaces, by a value that does not
// begin with a remote or in-page prefix ("http://", "https://", "//", "data:", "#", "mailto:",
// "tel:", "javascript:", "about:", any letter case). At most the 200 user-perceived characters
// after a marker are looked at. A heuristic on the raw text, not a parse: the value is not cut
// at its closing quote, so `src="" alt="x"` counts as local. Linear in the text's length.
bool referencesLocalFiles(QStringView html);

// Whether `html` holds a PHP block: "<?php" (any letter case) or the short echo tag "<?=",
// anywhere in the text. Other processing instructions ("<?xml") do not count. Linear in the
// text's length.
bool containsPhpBlocks(QStringView html);

}
