// The yardstick of the editor's start-up: a bare Qt Widgets dialog with the
// editor's inventory of widgets (four tab pages, 32 edits, 9 buttons, 96
// labels, a slider, three group boxes) and nothing of the application: no
// forms, resources, icon, files or field table. Its texts are about as long
// as the editor's, so that the window, and what is drawn, is about the size
// of the editor's. It is run and observed from outside exactly as the editor
// is.

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace {

// What each of the editor's pages holds.
struct PageContent {
    const char* title;
    int edits;
    int labels;
    int buttons;
    int groups; // the edits shared out among framed groups; 0: none
    bool slider;
};

constexpr std::array<PageContent, 4> kPages{{
    {"Chassis/General", 14, 39, 0, 0, true},
    {"Engine/Drivetrain", 10, 30, 1, 0, false},
    {"Tires", 8, 24, 0, 3, false},
    {"About", 0, 3, 1, 0, false},
}};

constexpr int kCommandButtons = 7;

// Rows of labels and edits in a grid, the labels shared out among the rows.
QGridLayout* rowsOf(int edits, int labels) {
    auto* grid = new QGridLayout;
    const int rows = edits > 0 ? edits : labels;
    for (int label = 0; label < labels; ++label) {
        const int row = label % rows;
        const int column = label / rows * 2;
        grid->addWidget(new QLabel(QStringLiteral("Field text %1").arg(label)), row, column);
    }
    for (int edit = 0; edit < edits; ++edit) {
        grid->addWidget(new QLineEdit(QStringLiteral("%1").arg(edit * 1.25)), edit, 1);
    }
    return grid;
}

QWidget* pageOf(const PageContent& content) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    if (content.groups == 0) {
        column->addLayout(rowsOf(content.edits, content.labels));
    }
    for (int group = 0; group < content.groups; ++group) {
        auto* box = new QGroupBox(QStringLiteral("Group %1").arg(group));
        const int extraEdit = group < content.edits % content.groups ? 1 : 0;
        box->setLayout(
            rowsOf(content.edits / content.groups + extraEdit, content.labels / content.groups));
        column->addWidget(box);
    }
    if (content.slider) {
        column->addWidget(new QSlider(Qt::Horizontal));
    }
    for (int button = 0; button < content.buttons; ++button) {
        column->addWidget(new QPushButton(QStringLiteral("Button %1").arg(button)));
    }
    return page;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    auto* layout = new QHBoxLayout(&dialog);
    auto* tabs = new QTabWidget;
    for (const PageContent& content : kPages) {
        tabs->addTab(pageOf(content), QString::fromLatin1(content.title));
    }
    layout->addWidget(tabs);
    auto* buttons = new QVBoxLayout;
    for (int button = 0; button < kCommandButtons; ++button) {
        buttons->addWidget(new QPushButton(QStringLiteral("Command %1").arg(button)));
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    return dialog.exec();
}
