#include "ui/framework/slider.h"

#include <QSignalBlocker>
#include <QSlider>

namespace vantrel::ui {

void CSliderCtrl::Attach(QSlider* slider) {
    Q_ASSERT(slider && !isAttached());
    m_slider = slider;
    connect(slider, &QSlider::sliderReleased, this, &CSliderCtrl::released);
    connect(slider, &QSlider::valueChanged, this, &CSliderCtrl::onValueChanged);
}

void CSliderCtrl::SetRange(int minimum, int maximum) {
    const QSignalBlocker blocker(m_slider);
    m_slider->setRange(minimum, maximum);
}

void CSliderCtrl::SetPos(int position) {
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(position);
}

int CSliderCtrl::GetPos() const {
    return m_slider->value();
}

// A drag is reported once, on release; every other move at once, so that the
// thumb never rests where the weights are not.
void CSliderCtrl::onValueChanged() {
    if (!m_slider->isSliderDown()) {
        emit released();
    }
}

} // namespace vantrel::ui
