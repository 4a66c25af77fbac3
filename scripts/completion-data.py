#!/usr/bin/env python3
"""Writes EditorCore/data/WebPlatform.txt, the web platform's names that completion offers.

    python3 scripts/completion-data.py [FOLDER]

installs the pinned npm packages below into FOLDER (default: a temporary folder, never this
repository) and writes the data file from them. The output depends only on the packages'
contents: run it again after changing a version and review the diff. Neither the build nor the
program runs this script; the data file is committed.
"""

import json
import pathlib
import re
import subprocess
import sys
import tempfile

PACKAGES = {
    # CSS property value syntax, at-rules, units (licence CC0-1.0)
    "mdn-data": ("2.37.2", "CC0-1.0"),
    # HTML elements, attributes, enumerated values and CSS descriptions (licence MIT)
    "@vscode/web-custom-data": ("0.6.3", "MIT"),
    # the HTML standard's named character references (licence MIT)
    "character-entities": ("2.0.2", "MIT"),
}

# What kind of quantity each CSS unit measures; a property takes a unit after a number when
# its value syntax takes that kind.
UNIT_KINDS = {
    "length": ["px", "em", "rem", "%", "vw", "vh", "vmin", "vmax", "ch", "ex", "cap", "ic",
               "cm", "mm", "Q", "in", "pt", "pc"],
    "angle": ["deg", "rad", "grad", "turn"],
    "time": ["s", "ms"],
    "frequency": ["Hz", "kHz"],
    "resolution": ["dpi", "dpcm", "dppx", "x"],
    "flex": ["fr"],
}

# Value syntax types that stand for a kind of number with a unit.
DIMENSION_TYPES = {
    "length": ["length"],
    "length-percentage": ["length"],
    "percentage": ["length"],
    "angle": ["angle"],
    "angle-percentage": ["angle"],
    "time": ["time"],
    "time-percentage": ["time"],
    "frequency": ["frequency"],
    "resolution": ["resolution"],
    "flex": ["flex"],
}

SYNTAX_TOKEN = re.compile(r"<'([^']+)'>|<([a-z-]+(?:\(\))?)(?:\s*\[[^\]]*\])?>|([a-zA-Z][\w-]*)\(\)|([a-zA-Z][\w-]*)")
MARKDOWN_LINK = re.compile(r"\[([^\]]*)\]\([^)]*\)")


def install(folder):
    specs = [f"{name}@{version}" for name, (version, _) in PACKAGES.items()]
    subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--no-save", "--prefix", str(folder), *specs],
                   check=True, stdout=subprocess.DEVNULL)
    return folder / "node_modules"


# Wordings of the sources that would point the reader at documents the editor does not ship,
# said in the editor's own words.
REWORDED = [
    (re.compile(r"with respect to data validity semantics defined by a different \w+\."),
     "by the validity rules of its data."),
]


def one_line(description):
    """The first sentence of a description, plain text, without tabs or line breaks."""
    if isinstance(description, dict):
        description = description.get("value", "")
    text = MARKDOWN_LINK.sub(r"\1", description or "")
    text = text.replace("`", "").replace("*", "")
    text = " ".join(text.split())
    match = re.match(r"(.+?[.!?])(\s|$)", text)
    text = match.group(1) if match else text
    for source, own in REWORDED:
        text = source.sub(own, text)
    return text


class ValueSyntax:
    """Collects the keywords, functions and kinds of number that a CSS value syntax takes."""

    def __init__(self, syntaxes, properties):
        self.syntaxes = syntaxes
        self.properties = properties

    def expand(self, syntax):
        found = set()
        self._walk(syntax, found, set())
        return found

    def _walk(self, syntax, found, seen):
        # A function's arguments are not values of the property: only its name is.
        while (inner := re.sub(r"\([^()]*\)", "\0", syntax)) != syntax:
            syntax = inner
        syntax = syntax.replace("\0", "()")
        for prop, name, function, keyword in SYNTAX_TOKEN.findall(syntax):
            if prop:
                self._follow(("p", prop), self.properties.get(prop, {}).get("syntax", ""), found, seen)
            elif name:
                if name.endswith("()"):
                    found.add(name)
                elif name == "url":
                    found.add("url()")
                elif name in ("color", "named-color"):
                    found.add("<color>")
                    self._follow(("s", "color-function"), "rgb() hsl() hwb() lab() lch() oklab() oklch() color() color-mix()",
                                 found, seen)
                    self._follow(("s", "system-color"), self.syntaxes.get("system-color", {}).get("syntax", ""),
                                 found, seen)
                elif name in DIMENSION_TYPES:
                    found.update(f"<{kind}>" for kind in DIMENSION_TYPES[name])
                elif name in self.syntaxes:
                    self._follow(("s", name), self.syntaxes[name]["syntax"], found, seen)
            elif function:
                found.add(function + "()")
            elif keyword:
                found.add(keyword)

    def _follow(self, key, syntax, found, seen):
        if key in seen:
            return
        seen.add(key)
        self._walk(syntax, found, seen)


def html_lines(html):
    value_sets = {vs["name"]: [v["name"] for v in vs["values"]] for vs in html["valueSets"]}

    def values_of(attribute):
        if attribute.get("valueSet") == "v":
            return "!"
        values = value_sets.get(attribute.get("valueSet"), []) + [v["name"] for v in attribute.get("values", [])]
        return " ".join(dict.fromkeys(v for v in values if v and " " not in v))

    lines = []
    for tag in sorted(html["tags"], key=lambda t: t["name"]):
        lines.append(f"e\t{tag['name']}\t{one_line(tag.get('description'))}")
        for attribute in sorted(tag["attributes"], key=lambda a: a["name"]):
            lines.append(f"a\t{tag['name']}\t{attribute['name']}\t{values_of(attribute)}\t"
                         f"{one_line(attribute.get('description'))}")
    for attribute in sorted(html["globalAttributes"], key=lambda a: a["name"]):
        lines.append(f"a\t*\t{attribute['name']}\t{values_of(attribute)}\t{one_line(attribute.get('description'))}")
    return lines


def standard(entry):
    return entry.get("status") not in ("obsolete", "nonstandard")


def css_lines(css, mdn):
    properties = json.loads((mdn / "properties.json").read_text())
    syntaxes = json.loads((mdn / "syntaxes.json").read_text())
    at_rules = json.loads((mdn / "at-rules.json").read_text())
    value_syntax = ValueSyntax(syntaxes, properties)
    lines = []
    described = {p["name"]: p for p in css["properties"]}
    names = {n for n, p in described.items() if standard(p)} | {n for n in properties if not n.startswith("-")}
    # A prefixed form only where the platform has no unprefixed one, and only the prefix that
    # every current browser engine reads.
    names = {n for n in names if not n.startswith("-") or (n.startswith("-webkit-") and n[8:] not in names)}
    for name in sorted(names):
        known = described.get(name, {})
        values = value_syntax.expand(properties.get(name, {}).get("syntax", known.get("syntax", "")))
        values |= {v["name"] for v in known.get("values", []) if re.fullmatch(r"[a-zA-Z][\w-]*(\(\))?", v["name"])}
        values |= {"inherit", "initial", "unset", "revert"}
        lines.append(f"p\t{name}\t{' '.join(sorted(values))}\t{one_line(known.get('description'))}")
    named = syntaxes["named-color"]["syntax"].split(" | ")
    lines.append("c\t" + " ".join(sorted(set(named) | {"transparent", "currentcolor"})))
    at_described = {a["name"]: a for a in css["atDirectives"]}
    for name in sorted(set(at_rules) | {n for n, a in at_described.items() if standard(a)}):
        lines.append(f"@\t{name}\t{one_line(at_described.get(name, {}).get('description'))}")
    for pseudo in sorted(css["pseudoClasses"] + css["pseudoElements"], key=lambda p: p["name"]):
        if standard(pseudo) and not pseudo["name"].startswith(("::-", ":-")):
            lines.append(f":\t{pseudo['name']}\t{one_line(pseudo.get('description'))}")
    for kind, units in UNIT_KINDS.items():
        lines.append(f"u\t{kind}\t{' '.join(units)}")
    return lines


def entity_lines(folder):
    script = "import('./character-entities/index.js').then(m => console.log(JSON.stringify(m.characterEntities)))"
    entities = json.loads(subprocess.run(["node", "--input-type=module", "-e", script], cwd=folder, check=True,
                                         capture_output=True, text=True).stdout)
    lines = []
    for name, text in entities.items():
        lines.append(f"&\t{name}\t{' '.join(f'{ord(c):X}' for c in text)}")
    return sorted(lines)


def main():
    if len(sys.argv) > 1:
        write(install(pathlib.Path(sys.argv[1]).resolve()))
    else:
        with tempfile.TemporaryDirectory() as folder:
            write(install(pathlib.Path(folder)))


def write(modules):
    web = modules / "@vscode" / "web-custom-data" / "data"
    html = json.loads((web / "browsers.html-data.json").read_text())
    css = json.loads((web / "browsers.css-data.json").read_text())
    header = [
        "# The names of the web platform that completion offers. Written by scripts/completion-data.py",
        "# from these npm packages (name, version, licence):",
        *(f"#   {name} {version} {licence}" for name, (version, licence) in PACKAGES.items()),
        "# Lines, fields separated by tabs:",
        "#   e NAME DESCRIPTION                    an HTML element",
        "#   a ELEMENT NAME VALUES DESCRIPTION     an attribute of ELEMENT (* for every element); VALUES",
        "#                                          its enumerated values, or ! for a boolean attribute",
        "#   p NAME VALUES DESCRIPTION             a CSS property; VALUES its keywords, functions (name())",
        "#                                          and kinds of value (<color>, <length>, ...)",
        "#   c NAMES                               the named colours",
        "#   @ NAME DESCRIPTION                    an at-rule",
        "#   : NAME DESCRIPTION                    a pseudo-class (:) or pseudo-element (::)",
        "#   u KIND UNITS                          the units of a kind of value",
        "#   & NAME CODEPOINTS                     a named character reference (hexadecimal code points)",
    ]
    lines = header + html_lines(html) + css_lines(css, modules / "mdn-data" / "css") + entity_lines(modules)
    out = pathlib.Path(__file__).resolve().parent.parent / "EditorCore" / "data" / "WebPlatform.txt"
    out.write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
