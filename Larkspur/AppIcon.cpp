/*
 * Draws the program's picture from SVG bytes at several sizes and bundles the results into an
 * icon. The icon function reads the resource once and has it rendered per size; each rendering
 * gives a fresh transparent image to a renderer that walks the XML front to back. Shapes are
 * painted as soon as their start tag is read, in file order, using a stack of inherited styles and
 * a table of gradients filled on the way, so a gradient has to stand before the shapes that refer
 * to it. Failure travels upwards: false from the renderer becomes a null image, and that a null
 * icon.
 */
#include "AppIcon.h"

#include <QFile>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <vector>

using namespace Qt::StringLiterals;

namespace AppIcon {

namespace {

// Picks out the numbers whatever stands between them, so "0 0 24 24", "0,0,24,24" and "rotate(45
// 12 12)" can all be read. A sign starts a new number: "10-5" gives 10 and -5.
QList<double> numbers(QStringView text)
{
    static const QRegularExpression number(u"[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"_s);
    QList<double> values;
    for (auto it = number.globalMatch(text); it.hasNext();)
        values.append(it.next().captured().toDouble());
    return values;
}

// A missing attribute counts as 0, and so does a value with a unit, such as "2px", because the
// whole text has to be a number.
double number(const QXmlStreamAttributes &attributes, const char *name)
{
    return attributes.value(QLatin1StringView(name)).toDouble();
}

// M, L and C with absolute coordinates; anything else ends the path.
QPainterPath pathOf(QStringView data)
{
    // The letter e is not among the excluded ones, so an exponent as in 1e-3 stays with the
    // numbers of its command.
    static const QRegularExpression command(u"([MLC])([^MLCmlcZzHhVvSsQqTtAa]*)"_s);
    QPainterPath path;
    for (auto it = command.globalMatch(data); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QList<double> v = numbers(m.capturedView(2));
        const QChar op = m.captured(1).front();
        // A curve takes three points (two control points and the end), the other commands one.
        // Numbers left over at the end are dropped: "L 1 2 3" draws to (1, 2) only.
        const qsizetype step = op == u'C' ? 6 : 2;
        for (qsizetype i = 0; i + step <= v.size(); i += step) {
            // Only the first pair after M moves; further pairs draw lines, as SVG has it. "M0 0 10
            // 0" starts at (0, 0) and draws to (10, 0).
            if (op == u'M' && i == 0)
                path.moveTo(v[i], v[i + 1]);
            else if (op == u'C')
                path.cubicTo(v[i], v[i + 1], v[i + 2], v[i + 3], v[i + 4], v[i + 5]);
            else
                path.lineTo(v[i], v[i + 1]);
        }
    }
    return path;
}

// The defaults are SVG's own initial values, so a shape without attributes is filled black and has
// no outline.
struct Style
{
    QString fill = u"#000000"_s;
    QString stroke = u"none"_s;
    double strokeWidth = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
};

// Takes the enclosing style as a copy and overwrites what the element itself sets; the rest is
// inherited. For cap and join only "round" has an effect, other values keep what was handed down.
Style styleOf(const QXmlStreamAttributes &attributes, Style style)
{
    if (attributes.hasAttribute(QLatin1StringView("fill")))
        style.fill = attributes.value(QLatin1StringView("fill")).toString();
    if (attributes.hasAttribute(QLatin1StringView("stroke")))
        style.stroke = attributes.value(QLatin1StringView("stroke")).toString();
    if (attributes.hasAttribute(QLatin1StringView("stroke-width")))
        style.strokeWidth = number(attributes, "stroke-width");
    if (attributes.value(QLatin1StringView("stroke-linecap")) == u"round")
        style.cap = Qt::RoundCap;
    if (attributes.value(QLatin1StringView("stroke-linejoin")) == u"round")
        style.join = Qt::RoundJoin;
    return style;
}

// Works on a borrowed painter, which has to outlive it. Drawing changes the painter's scale and
// origin for good, so each picture needs a fresh painter.
class Renderer
{
public:
    explicit Renderer(QPainter &painter) : m_painter(painter) { }

    bool draw(const QByteArray &svg)
    {
        QXmlStreamReader xml(svg);
        // The bottom entry holds the defaults and is never popped, so styles.back() is valid
        // throughout.
        std::vector<Style> styles{Style()};
        QString gradient;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (xml.name() == u"g" && styles.size() > 1)
                    styles.pop_back();
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes a = xml.attributes();
            const QStringView name = xml.name();
            if (name == u"svg") {
                // Width and height are divisors below, hence the demand that both be positive.
                const QList<double> box = numbers(a.value(QLatin1StringView("viewBox")));
                if (box.size() != 4 || box[2] <= 0 || box[3] <= 0)
                    return false;
                // The later call acts on coordinates first: the box's corner moves to the origin,
                // then everything is scaled. With viewBox "10 10 64 64" at 128 pixels the factor
                // is 2, and the point (42, 42) lands on (64, 64).
                m_painter.scale(m_painter.device()->width() / box[2], m_painter.device()->height() / box[3]);
                m_painter.translate(-box[0], -box[1]);
            } else if (name == u"linearGradient") {
                // Remembered so that the stops that follow find their gradient; without an id they
                // are skipped.
                gradient = a.value(QLatin1StringView("id")).toString();
                m_gradients[gradient] = {};
            } else if (name == u"stop" && !gradient.isEmpty()) {
                m_gradients[gradient].append({number(a, "offset"), QColor(a.value(QLatin1StringView("stop-color")))});
            } else if (name == u"g") {
                styles.push_back(styleOf(a, styles.back()));
            } else if (name == u"rect") {
                QPainterPath shape;
                const double rx = number(a, "rx");
                shape.addRoundedRect(QRectF(number(a, "x"), number(a, "y"), number(a, "width"), number(a, "height")),
                                     rx, a.hasAttribute(QLatin1StringView("ry")) ? number(a, "ry") : rx);
                paint(shape, styleOf(a, styles.back()), a);
            } else if (name == u"ellipse") {
                QPainterPath shape;
                shape.addEllipse(QPointF(number(a, "cx"), number(a, "cy")), number(a, "rx"), number(a, "ry"));
                paint(shape, styleOf(a, styles.back()), a);
            } else if (name == u"path") {
                paint(pathOf(a.value(QLatin1StringView("d"))), styleOf(a, styles.back()), a);
            }
        }
        // Shapes read before an XML error are already painted by now; the caller has to discard
        // the image.
        return !xml.hasError();
    }

private:
    // Resolves "url(#a)" to the gradient with the id "a"; other text is taken as a colour.
    QBrush brushFor(const QString &paint, const QRectF &bounds) const
    {
        static const QRegularExpression reference(u"^url\\(#([^)]+)\\)$"_s);
        const QRegularExpressionMatch m = reference.match(paint);
        if (!m.hasMatch())
            return QColor(paint);
        // A vertical gradient over the shape's bounding box, as the picture's gradients are.
        QLinearGradient gradient(bounds.topLeft(), bounds.bottomLeft());
        for (const auto &[offset, colour] : m_gradients.value(m.captured(1)))
            gradient.setColorAt(offset, colour);
        return gradient;
    }

    // Saving and restoring confines the rotation, pen and brush to this one shape.
    void paint(const QPainterPath &shape, const Style &style, const QXmlStreamAttributes &a)
    {
        m_painter.save();
        const QList<double> rotate = numbers(a.value(QLatin1StringView("transform")));
        // Moves the centre to the origin, turns, and moves back, so with "rotate(90 12 12)" the
        // point (12, 12) stays put. The form without a centre has one number and is passed over.
        if (a.value(QLatin1StringView("transform")).startsWith(u"rotate") && rotate.size() == 3) {
            m_painter.translate(rotate[1], rotate[2]);
            m_painter.rotate(rotate[0]);
            m_painter.translate(-rotate[1], -rotate[2]);
        }
        m_painter.setPen(style.stroke == u"none" ? QPen(Qt::NoPen)
                                                 : QPen(brushFor(style.stroke, shape.boundingRect()), style.strokeWidth,
                                                        Qt::SolidLine, style.cap, style.join));
        m_painter.setBrush(style.fill == u"none" ? QBrush(Qt::NoBrush) : brushFor(style.fill, shape.boundingRect()));
        m_painter.drawPath(shape);
        m_painter.restore();
    }

    QPainter &m_painter;
    QHash<QString, QList<std::pair<double, QColor>>> m_gradients;
};

} // namespace

QImage render(const QByteArray &svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before shapes are blended onto
    // it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool drawn = Renderer(painter).draw(svg);
    painter.end();
    return drawn ? image : QImage();
}

// Builds QPixmaps, so the GUI application object must exist before this is called.
QIcon icon()
{
    QFile file(resource.toString());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray svg = file.readAll();
    QIcon icon;
    for (int size : {48, 96, 128, 192, 256}) {
        const QImage image = render(svg, size);
        if (image.isNull())
            return {};
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}
