// Pages on tabs. Leaving a page reads it with validation; a page that
// refuses an entry stays in front.
#pragma once

#include <QTabWidget>

namespace vantrel::ui {

class CPropertyPage;

class CPropertySheet : public QTabWidget {
    Q_OBJECT

public:
    explicit CPropertySheet(QWidget* parent = nullptr);

    // The tab shows the page's window title. The first page added is the
    // active one.
    void AddPage(CPropertyPage* page);

    // False when the page in front refused to be left.
    bool SetActivePage(int index);
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return m_active; }

    // Shows a page at once, without reading the page in front or rewriting
    // the shown page's controls: for a page that has just refused an entry.
    void bringToFront(CPropertyPage* page);

private:
    void onCurrentChanged(int index);
    CPropertyPage* page(int index) const;

    int m_active = -1;
    int m_pageCount = 0;
    bool m_switching = false;
};

} // namespace vantrel::ui
