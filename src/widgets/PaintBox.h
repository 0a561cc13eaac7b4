#pragma once

// A surface that its owner paints: each paint event goes to OnPaint with a
// painter on the widget and the area to paint. It fills no background of its
// own, so what lies under it shows where the owner paints nothing. Main
// thread only.

#include <functional>

#include <QWidget>

class QPainter;

class TPaintBox : public QWidget
{
public:
    explicit TPaintBox(QWidget* parent = nullptr);

    std::function<void(QPainter& canvas, const QRect& area)> OnPaint;

protected:
    void paintEvent(QPaintEvent* event) override;
};
