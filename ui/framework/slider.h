// The weight slider: an integer position within a range, set and read by
// the program, and a notification whenever the user has moved it.
#pragma once

#include <QObject>
#include <QPointer>

class QSlider;

namespace vantrel::ui {

class CSliderCtrl : public QObject {
    Q_OBJECT

public:
    bool isAttached() const { return !m_slider.isNull(); }
    void Attach(QSlider* slider);

    void SetRange(int minimum, int maximum);
    void SetPos(int position);
    int GetPos() const;

signals:
    // The user let go of the thumb after dragging it, or moved it by a key,
    // the wheel or a click beside the thumb. Never sent for SetPos.
    void released();

private:
    void onValueChanged();

    QPointer<QSlider> m_slider;
};

} // namespace vantrel::ui
