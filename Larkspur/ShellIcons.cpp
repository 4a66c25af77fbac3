/*
 * Builds each toolbar icon in two steps: drawn() renders a fallback from a short painting
 * function, then themed() prefers the desktop theme's icon if it knows one of the given names. The
 * fallback is painted on each call, even when the theme's icon wins. Its colour is fixed in the
 * pixmaps, so after a palette change the icon must be asked for again to match.
 */
#include "ShellIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <functional>
#include <initializer_list>

using namespace Qt::StringLiterals;

namespace {

// A drawing in a 24 by 24 box, rendered at the usual toolbar sizes.
QIcon drawn(const std::function<void(QPainter &, const QColor &)> &draw)
{
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Scales the 24-unit box to the pixmap: at size 48 the factor is 2 and a 1.8 wide pen
        // covers 3.6 pixels, at size 16 it covers 1.2.
        painter.scale(size / 24.0, size / 24.0);
        draw(painter, ink);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// The order of `names` is the order of preference.
QIcon themed(std::initializer_list<QString> names, const QIcon &fallback)
{
    for (const QString &name : names) {
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return fallback;
}

QPen stroke(const QColor &ink, qreal width = 1.8)
{
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

} // namespace

namespace ShellIcons {

QIcon reformat()
{
    const QIcon fallback = drawn([](QPainter &p, const QColor &ink) {
        p.setPen(stroke(ink));
        p.drawLine(QPointF(4, 5), QPointF(20, 5));
        // The two middle lines start at x 11 to leave room for the arrow, whose tip is at x 8.
        p.drawLine(QPointF(11, 10), QPointF(20, 10));
        p.drawLine(QPointF(11, 14), QPointF(20, 14));
        p.drawLine(QPointF(4, 19), QPointF(20, 19));
        QPainterPath arrow;
        arrow.moveTo(4, 9);
        arrow.lineTo(8, 12);
        arrow.lineTo(4, 15);
        p.drawPath(arrow);
    });
    return themed({u"format-indent-more"_s}, fallback);
}

QIcon assistant()
{
    const QIcon fallback = drawn([](QPainter &p, const QColor &ink) {
        auto star = [&p](qreal cx, qreal cy, qreal r) {
            // The control points lie only `w` from the centre on both axes, which pulls the four
            // sides inwards. For star(10, 13, 8), `w` is 2.24: the first side runs from (10, 5) to
            // (18, 13), bent towards (12.24, 10.76).
            const qreal w = r * 0.28;
            QPainterPath path;
            path.moveTo(cx, cy - r);
            path.quadTo(cx + w, cy - w, cx + r, cy);
            path.quadTo(cx + w, cy + w, cx, cy + r);
            path.quadTo(cx - w, cy + w, cx - r, cy);
            path.quadTo(cx - w, cy - w, cx, cy - r);
            p.drawPath(path);
        };
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        star(10, 13, 8);
        star(18.5, 5.5, 4);
        star(19, 18, 3);
    });
    return themed({u"sparkles"_s, u"help-hint"_s}, fallback);
}

QIcon previewPane()
{
    const QIcon fallback = drawn([](QPainter &p, const QColor &ink) {
        p.setPen(stroke(ink, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2.5, 2.5);
        p.drawLine(QPointF(14.5, 4.5), QPointF(14.5, 19.5));
        p.setPen(stroke(ink, 1.2));
        p.drawLine(QPointF(16.8, 8), QPointF(18.8, 8));
        p.drawLine(QPointF(16.8, 11), QPointF(18.8, 11));
        p.drawLine(QPointF(16.8, 14), QPointF(18.8, 14));
    });
    return themed({u"view-right-pane"_s, u"sidebar-show-right"_s, u"view-split-left-right"_s}, fallback);
}

} // namespace ShellIcons
