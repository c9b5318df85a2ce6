#include "gui/service/werbung.h"

Werbung::Werbung(wxWindow*, const wxString&, int) {}

Werbung::~Werbung() = default;
