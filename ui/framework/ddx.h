// Data exchange between members and controls, one field at a time. Each
// function does nothing once the exchange has failed, so a page's exchange
// stops at its first refused field.
//
// Reading keeps a member's exact value while its edit still shows the text
// the program wrote for that very value: a double has more digits than its
// text form, and a value the user never touched must survive a read bit for
// bit. Every other edit is parsed, so a read always takes what the edit
// shows, also a text typed back after an earlier read stored another value.
// Validation applies either way.
#pragma once

#include "ui/framework/propertypage.h"

#include <cstdint>

namespace vantrel::ui {

class CSliderCtrl;

void DDX_Text(CDataExchange* pDX, int controlId, std::int32_t& value);
void DDX_Text(CDataExchange* pDX, int controlId, double& value);

void DDV_MinMaxLong(CDataExchange* pDX, std::int32_t value, long minimum, long maximum);
void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minimum, double maximum);
// A field without a range still refuses a value that is not finite.
void DDV_Finite(CDataExchange* pDX, double value);

// Binds the slider object to its control on the page's first exchange.
void DDX_Control(CDataExchange* pDX, int controlId, CSliderCtrl& slider);

} // namespace vantrel::ui
