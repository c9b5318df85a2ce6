/*
 * Fills a ServiceAccount from the dealer file, with one ReadText call for each of its four text
 * fields.
 */
#include "config/serviceaccount.h"

#include "config/parafile.h"

void ReadServiceAccount(ParaFile& dealer, ServiceAccount& account)
{
    dealer.ReadText("UpdateHost", &account.updateHost);
    dealer.ReadText("UpdateUser", &account.updateUser);
    dealer.ReadText("UpdatePassword", &account.updatePassword);
    dealer.ReadText("Support_mail", &account.supportMail);
}
