// Settings of the program's service functions that a dealer provides: the
// update server with its download account, and the support address.  They
// are read from "dealer.txt"; the program has no built-in account, so
// without the keys the texts are empty (and the update cannot log in).
// The password is never logged or shown.
#pragma once
#include <wx/string.h>

class ParaFile;

struct ServiceAccount {
    wxString updateHost;     // "UpdateHost"
    wxString updateUser;     // "UpdateUser"
    wxString updatePassword; // "UpdatePassword"
    wxString supportMail;    // "Support_mail"
};

// Reads the keys of `dealer`; missing keys keep the values of `account`
// (the defaults: empty).
void ReadServiceAccount(ParaFile& dealer, ServiceAccount& account);
