#pragma once

#include <QFont>

class QFormLayout;
class QLabel;
class QWidget;

// Small helpers the settings panes share.
namespace SettingsStyle {

// Gives `label` the secondary tone (TextStyle) of its parent's window text. Call again after a
// palette change.
void makeSecondary(QLabel *label);

// The form of a settings pane of fixed `width`: labels beside their controls, with the pane's
// margins.
QFormLayout *paneForm(QWidget *pane, int width);

// A label whose text wraps onto as many lines as it needs.
QLabel *note(QWidget *parent);

// The size a pane of fixed `width` needs: that width, or wider where a row that does not wrap
// needs more (a large interface size, a long translation), and the height its layout needs at
// that width (wrapped notes included).
QSize paneSize(const QWidget *pane, int width);

// Fixes the pane's width at what paneSize() gives. Call again when texts or fonts change.
void fitPaneWidth(QWidget *pane, int width);

}
