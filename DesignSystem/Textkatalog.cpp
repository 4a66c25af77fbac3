/*
 * Keeps the German interface texts as one constant list, which Sprache::vorbereiten walks to write
 * the template, giving each text an empty translation. A lookup takes another path: t searches the
 * loaded language file for the German text and returns that text itself when the entry is missing
 * or empty. The wording is therefore the key. Changing even one character here, in a call of t or
 * in a language file, separates the three, and the interface falls back to German for that text
 * without any error. A changed text has to be changed in all of these places together.
 */
#include "Textkatalog.h"

using namespace Qt::StringLiterals;

namespace Textkatalog {

// Adjacent literals join into one entry, and only a comma ends it: without the comma after
// "Spenden", that text and the next would become the single key "SpendenSuchen …". Spaces at the
// seams and the line break inside entry 1 belong to the key. Entries 1 and 50 say nearly the same
// but differ in punctuation and line break, so each needs its own translation. Placeholders stay
// in the key, because tFormat looks the text up first and fills it afterwards: "Version %@" with
// the argument "2.1" is found as "Version %@" and then becomes "Version 2.1". A translation that
// drops "%@" loses the argument.
const QStringList &alle()
{
    // The comments give each text's place in the list; the template and the shipped language
    // files are built from this order.
    static const QStringList texts = {
        u"Version %@"_s, // 0
        u"Larkspur entsteht in freien Stunden und baut auf Qt.\n"
        u"Dank an alle, die Fehler melden und Ideen beisteuern."_s, // 1
        u"Nach Update suchen"_s,
        u"Version %@ ist aktuell."_s,
        u"Version %@ ist verfügbar."_s,
        u"Seite öffnen"_s, // 5
        u"Die Prüfung ist fehlgeschlagen. Besteht eine Internetverbindung?"_s,
        u"Syntax formatieren"_s,
        u"Claude-Assistent ein-/ausblenden"_s,
        u"Vorschau ein-/ausblenden"_s,
        u"Rückmeldung schreiben"_s, // 10
        u"%@ unterstützen"_s,
        u"Dieses Programm ist kostenlos und bleibt es. Was es kann, verdankt es den Rückmeldungen "
        u"seiner Nutzer: Jeder gemeldete Sonderfall, jeder Hinweis auf eine unklare Beschriftung "
        u"hat es ein Stück besser gemacht."_s,
        u"Spenden"_s,
        u"Suchen …"_s,
        u"Suchen und Ersetzen …"_s, // 15
        u"Weitersuchen"_s,
        u"Rückwärts suchen"_s,
        u"Auswahl suchen"_s,
        u"Kommentar ein/aus"_s,
        u"Link"_s, // 20
        u"Bild"_s,
        u"Div-Container"_s,
        u"Span"_s,
        u"Liste"_s,
        u"Tabelle"_s, // 25
        u"Kommentar"_s,
        u"Zeilenumbruch"_s,
        u"Trennlinie"_s,
        u"Über Larkspur"_s,
        u"Nach Updates suchen …"_s, // 30
        u"Larkspur-Hilfe"_s,
        u"Einfügen"_s,
        u"Allgemein"_s,
        u"Editor"_s,
        u"Claude"_s, // 35
        u"Schreiben & Einrücken"_s,
        u"Tippe deinen Code im linken Bereich. Beim Drücken der Eingabetaste rückt Larkspur die "
        u"neue Zeile automatisch passend zur Verschachtelung deiner Tags und Klammern ein."
        u" Das Menü „Einfügen“ setzt fertige Bausteine an der Schreibmarke ein, einen Link auch mit "
        u"Strg+Umschalt+L."_s,
        u"Der Befehl „Syntax formatieren“ im Menü „Bearbeiten“ (oder ⌃I) rückt das gesamte "
        u"Dokument sauber neu ein – ideal, wenn du Code eingefügt hast oder die Struktur "
        u"durcheinandergeraten ist."_s,
        u"Live-Vorschau"_s,
        u"Mit dem Vorschau-Knopf in der Symbolleiste blendest du die Live-Vorschau rechts ein "
        u"oder aus. Sie aktualisiert sich, während du schreibst. Du kannst Text auch direkt in "
        u"der Vorschau bearbeiten – einfach hineinklicken und tippen, deine Änderungen fließen "
        u"sofort in den Code zurück. Hinweis: Beim Bearbeiten in der Vorschau kann die "
        u"Formatierung des Quelltexts geringfügig normalisiert werden."_s, // 40
        u"Bilder, CSS und Schriften in der Vorschau"_s,
        u"Die Vorschau zeigt nicht nur den Quelltext des geöffneten Dokuments, sondern auch die "
        u"Dateien, die es einbindet: Stylesheets, Bilder, Skripte und Schriften. Dafür braucht "
        u"sie einmalig Zugriff auf deinen Projektordner. Ein Hinweis oben in der Vorschau bietet "
        u"die Freigabe an. Wähle dort den Ordner, der die Wurzel deiner Website ist, dann lösen "
        u"auch wurzelabsolute Pfade wie /bilder/kopf.jpg genauso auf wie später auf dem Server. "
        u"Die Freigabe gilt dauerhaft, Dateien außerhalb dieses Ordners liest die Vorschau "
        u"nicht."_s,
        u"Sprache"_s,
        u"In den Einstellungen (⌘,) wählst du die Sprache der Oberfläche: Systemsprache, Deutsch "
        u"oder Englisch."_s,
        u"Claude-Assistent (optional)"_s, // 45
        u"Hinterlegst du in den Einstellungen deinen eigenen Anthropic-API-Schlüssel, kann dir "
        u"Claude beim Schreiben und Prüfen von Code helfen. Ganz ohne Schlüssel funktioniert "
        u"Larkspur vollständig."_s,
        u"Larkspur"_s,
        u"Ein schlanker HTML-, CSS-, JavaScript- und PHP-Editor mit Live-Vorschau für Linux."_s,
        u"Mitmachen"_s,
        u"Larkspur entsteht in freien Stunden und baut auf Qt – Dank an alle, die Fehler melden "
        u"und Ideen beisteuern."_s, // 50
        u"Claude-Assistent"_s,
        u"Aktiv"_s,
        u"Kein API-Key hinterlegt. Trage ihn in den Einstellungen ein, um den Assistenten zu "
        u"aktivieren."_s,
        u"Mit deinem eigenen Anthropic-API-Schlüssel kann Claude dir beim Schreiben, Erklären und "
        u"Prüfen von Code helfen. Ohne Schlüssel funktioniert Larkspur vollständig – der "
        u"Assistent bleibt dann ausgeblendet."_s,
        u"API-Schlüssel"_s, // 55
        u"Speichern"_s,
        u"Entfernen"_s,
        u"Nicht aktiviert"_s,
        u"Der Schlüssel wird ausschließlich im Schlüsselbund des Systems gespeichert – niemals im "
        u"Klartext auf der Festplatte."_s,
        u"Wähle den Ordner, der die Wurzel deiner Website ist. Die Vorschau liest daraus Bilder, "
        u"Stylesheets, Skripte und Schriften. Pfade wie /bilder/kopf.jpg beziehen sich auf diesen "
        u"Ordner."_s, // 60
        u"Freigeben"_s,
        u"Verknüpfte Bilder und Stylesheets erscheinen, sobald die Datei gesichert ist."_s,
        u"Für verknüpfte Bilder und CSS-Dateien braucht die Vorschau Zugriff auf den "
        u"Projektordner."_s,
        u"Nicht gefunden: %@"_s,
        u"Ordner freigeben …"_s, // 65
        u"System"_s,
        u"Ordner zeigen"_s,
        u"Neu einlesen"_s,
        u"Dort liegt _Vorlage.json mit allen Texten. Eine Kopie davon, umbenannt auf das "
        u"Sprachkürzel, ergibt eine weitere Sprache. Sie erscheint nach einem Neustart in der "
        u"Auswahl."_s,
        u"Oberfläche"_s, // 70
        u"Beim Start nach Updates suchen"_s,
        u"Beim Start fragt Larkspur einmal beim Update-Server nach der aktuellen Version. Dabei "
        u"wird nichts über dich übertragen – der Server sieht nur, dass eine öffentliche Datei "
        u"abgerufen wird. Im Fenster „Über Larkspur“ kannst du jederzeit auch von Hand nach "
        u"Updates suchen."_s,
        u"Farbschema"_s,
        u"Schriftgröße"_s,
        u"Dezent (Standard)"_s, // 75
        u"Klassisch"_s,
        u"Kontrast"_s,
    };
    // The reference stays valid until static objects are destroyed at program exit, and callers
    // share one list without copying it. C++ lets a single thread run the initialisation while
    // others wait, and since the list is const afterwards, reading needs no lock. Texts must stay
    // distinct: the template is a JSON object, where a repeated text would merge into one member.
    // None may equal "_sprache" either, as vorbereiten inserts that member first and a text of the
    // same name would overwrite its value with an empty one. With the present list the template
    // has 79 members, the 78 texts and "_sprache".
    return texts;
}

}
