#pragma once

#include <QIcon>
#include <QQuickPaintedItem>

// A QML item that paints a QIcon (the file manager's file-type icons),
// centred in the item's rectangle. Registered by main as "QIconImage" 1.0.
class QIconImage : public QQuickPaintedItem
{
    Q_OBJECT
    // No NOTIFY and no repaint on change: a new icon shows at the next paint.
    Q_PROPERTY(QIcon icon READ icon WRITE setIcon)
public:
    explicit QIconImage(QQuickItem *parent = nullptr);

    QIcon icon() const;
    void setIcon(const QIcon &icon);

    void paint(QPainter *painter) override;

private:
    QIcon mIcon;
};
