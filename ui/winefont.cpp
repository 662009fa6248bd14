#include "ui/winefont.h"

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include <memory>
#include <type_traits>

namespace vantrel::ui {
namespace {

#ifdef Q_OS_WIN
// The dialog font as GDI has it: Wine puts its substitute (Tahoma) in place
// of "MS Shell Dlg", and where Wine has no such face, the one fontconfig
// matches for it, the system's sans-serif face; with fontFile, also the
// font's file at that weight. Empty when GDI has none.
QString gdiDialogFace(LONG weight = FW_NORMAL, QByteArray* fontFile = nullptr) {
    LOGFONTW wanted = {};
    wanted.lfHeight = -12;
    wanted.lfWeight = weight;
    wanted.lfCharSet = DEFAULT_CHARSET;
    QStringLiteral("MS Shell Dlg").toWCharArray(wanted.lfFaceName);
    const std::unique_ptr<std::remove_pointer_t<HFONT>, decltype(&DeleteObject)> font(
        CreateFontIndirectW(&wanted), &DeleteObject);
    const std::unique_ptr<std::remove_pointer_t<HDC>, decltype(&DeleteDC)> dc(
        CreateCompatibleDC(nullptr), &DeleteDC);
    if (!font || !dc) {
        return {};
    }
    const HGDIOBJ before = SelectObject(dc.get(), font.get());
    wchar_t face[LF_FACESIZE] = {};
    const bool named = GetTextFaceW(dc.get(), LF_FACESIZE, face) > 0;
    // The whole font file: table 0 from its start.
    const DWORD size = fontFile ? GetFontData(dc.get(), 0, 0, nullptr, 0) : GDI_ERROR;
    if (size != GDI_ERROR && size > 0) {
        fontFile->resize(static_cast<qsizetype>(size));
        if (GetFontData(dc.get(), 0, 0, fontFile->data(), size) != size) {
            fontFile->clear();
        }
    }
    SelectObject(dc.get(), before);
    return named ? QString::fromWCharArray(face) : QString();
}

// The dialog font's face, from GDI's own font files (regular and bold),
// when Qt can load them, else the family Qt lists under that name; empty
// when Qt has neither.
QString loadDialogFace() {
    QString face;
    for (const LONG weight : {FW_NORMAL, FW_BOLD}) {
        QByteArray data;
        const QString named = gdiDialogFace(weight, &data);
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        if (face.isEmpty() && id != -1 &&
            QFontDatabase::applicationFontFamilies(id).contains(named, Qt::CaseInsensitive)) {
            face = named;
        }
    }
    if (face.isEmpty()) {
        const QString named = gdiDialogFace();
        face = QFontDatabase::hasFamily(named) ? named : QString();
    }
    return face;
}
#endif

} // namespace

bool runsUnderWine() {
#ifdef Q_OS_WIN
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

void chooseFontEngineForWine(bool platformArgumentGiven) {
    // Qt reads an empty QT_QPA_PLATFORM as unset.
    if (platformArgumentGiven || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !runsUnderWine()) {
        return;
    }
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("windows:fontengine=freetype"));
}

QString chooseFaceForWine() {
#ifdef Q_OS_WIN
    if (!runsUnderWine()) {
        return {};
    }
    const QString face = loadDialogFace();
    if (!face.isEmpty()) {
        QFont font = QApplication::font();
        font.setFamilies({face});
        QApplication::setFont(font);
    }
    return face;
#else
    return {};
#endif
}

} // namespace vantrel::ui
