#include "PanelStyle.h"

#include "DesignSystem/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace PanelStyle {

QPixmap checkmark(int side, qreal ratio)
{
    side = qMax(side, 1);
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 16.0, side / 16.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::accentGreen());
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QPainterPath tick;
    tick.moveTo(4.4, 8.3);
    tick.lineTo(6.9, 10.8);
    tick.lineTo(11.7, 5.6);
    painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    return pixmap;
}

}
