#include "ui/framework/propertysheet.h"

#include "ui/framework/propertypage.h"

#include <QTabBar>

namespace vantrel::ui {

CPropertySheet::CPropertySheet(QWidget* parent)
    : QTabWidget(parent) {
    // A click on a tab takes the focus first, so the edit left behind ends
    // its editing before the page is read.
    tabBar()->setFocusPolicy(Qt::StrongFocus);
    connect(this, &QTabWidget::currentChanged, this, &CPropertySheet::onCurrentChanged);
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    m_switching = true;
    addTab(page, page->windowTitle());
    m_switching = false;
    page->setSheet(this);
    ++m_pageCount;
    if (m_active < 0) {
        m_active = 0;
        page->OnSetActive();
    }
}

bool CPropertySheet::SetActivePage(int index) {
    if (index == m_active) {
        return true;
    }
    if (!page(m_active)->OnKillActive()) {
        return false;
    }
    m_switching = true;
    setCurrentIndex(index);
    m_switching = false;
    m_active = index;
    page(index)->OnSetActive();
    return true;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return page(m_active);
}

void CPropertySheet::bringToFront(CPropertyPage* shown) {
    m_switching = true;
    setCurrentWidget(shown);
    m_switching = false;
    m_active = currentIndex();
}

// A tab chosen by the user: back to the page in front until it lets go.
void CPropertySheet::onCurrentChanged(int index) {
    if (m_switching) {
        return;
    }
    if (count() != m_pageCount) { // a page is going away with its window
        m_pageCount = count();
        m_active = index;
        return;
    }
    m_switching = true;
    setCurrentIndex(m_active);
    m_switching = false;
    SetActivePage(index);
}

CPropertyPage* CPropertySheet::page(int index) const {
    return static_cast<CPropertyPage*>(widget(index));
}

} // namespace vantrel::ui
