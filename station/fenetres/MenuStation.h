// The "Station" menu of the main window and what its items open; the
// "Contact" dialog as the transceiver window opens it too.
#pragma once

#include <QMenu>
#include <functional>
#include <string>

#include "shell/FONCTIONS_FICHIERS.h"
#include "shell/Rapport.h"
#include "station/JournalAdif.h"
#include "station/Station.h"

namespace vestral {

struct LiensMenuStation {
  Station& station;
  JournalContacts& contacts;
  FichiersTexte& fichiers;
  // The text received so far (CP1252), for the contact's call sign.
  std::function<std::string()> texte_recu;
};

// "Réglages de la station...", "Contact..." (Ctrl+L), "Journal des
// contacts". Also starts, on the menu's window, the 100 ms timer that tells
// the rig's reports, and the watch on the keying server (Ecouter_manipulateur).
void Remplir_menu_station(QMenu* menu, const LiensMenuStation& liens);

// Serves the keying server's datagrams as they arrive (its descriptor
// watched, followed through each new binding): to the open transceiver
// window, else refused. Ends with `parent`; `station` must outlive its
// events.
void Ecouter_manipulateur(Station& station, QObject* parent);

// The "Contact" dialog over `parent`, pre-filled from `recu`, the clock and
// the dial; modal.
void Ouvrir_contact(QWidget* parent, JournalContacts& contacts, const Station& station,
                    const std::string& recu);

}  // namespace vestral
