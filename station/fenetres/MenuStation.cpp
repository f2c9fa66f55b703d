/*
 * Fills the Station menu with three items that open modal dialogs. It also starts a 100 ms timer
 * that relays the rig's reports, and a listener on the keying server. The listener registers with
 * Station::Suivre_serveur, so each rebinding replaces its QSocketNotifier. Readable datagrams are
 * handed to Station::Requetes_arrivees. The timer and the listener are children of the menu and
 * end with it.
 */
#include "station/fenetres/MenuStation.h"

#include <QAction>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <memory>

#include "station/fenetres/FenetresStation.h"

namespace vestral {
namespace {

constexpr int kPeriode_station_ms = 100;

QString U(const char* texte) {
  return QString::fromUtf8(texte);
}

class EcouteManipulateur : public QObject {
 public:
  EcouteManipulateur(Station& station, QObject* parent) : QObject(parent), station_(station) {
    // The QPointer keeps a listener that has already been destroyed from being called through the
    // Station's stored callback.
    station.Suivre_serveur([ecoute = QPointer<EcouteManipulateur>(this)] {
      if (ecoute) ecoute->Brancher();
    });
    Brancher();
  }

 private:
  void Brancher() {
    // The old notifier is dropped first. When Station calls this between the two rebinding steps,
    // the descriptor reads -1, so nothing watches the socket while it closes.
    notificateur_.reset();
    const int fd = station_.Descripteur_serveur();
    if (fd < 0) return;
    notificateur_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notificateur_.get(), &QSocketNotifier::activated, this,
            [this] { station_.Requetes_arrivees(); });
  }

  Station& station_;
  std::unique_ptr<QSocketNotifier> notificateur_;
};

}  // namespace

void Ecouter_manipulateur(Station& station, QObject* parent) {
  // Qt parent ownership deletes the listener with `parent`.
  new EcouteManipulateur(station, parent);
}

void Ouvrir_contact(QWidget* parent, JournalContacts& contacts, const Station& station,
                    const std::string& recu) {
  DialogueContact dialogue(
      contacts, Contact_prerempli(recu, station.Frequence_hz(), std::chrono::system_clock::now()),
      parent);
  dialogue.exec();
}

void Remplir_menu_station(QMenu* menu, const LiensMenuStation& liens) {
  // Without a parent widget, fenetre is null and the dialogs open top-level.
  QWidget* fenetre = menu->parentWidget() ? menu->parentWidget()->window() : nullptr;
  auto element = [&](const char* nom, const char* legende, const char* indication) {
    QAction* a = menu->addAction(U(legende));
    a->setObjectName(QString::fromLatin1(nom));
    a->setStatusTip(U(indication));
    return a;
  };
  QObject::connect(element("Reglages_station", "Réglages de la station...",
                           "Poste (modèle hamlib, liaison), passage en émission, manipulateur"),
                   &QAction::triggered, menu, [liens, fenetre] {
                     DialogueStation dialogue(liens.station.Reglages(), fenetre);
                     // A cancelled dialog changes neither the running station nor the file.
                     if (dialogue.exec() != QDialog::Accepted) return;
                     const ReglagesStation r = dialogue.Reglages();
                     // The settings are applied before they are written, so they stay in effect
                     // even if the write fails.
                     liens.station.Appliquer(r);
                     (void)Ecrire_reglages_station(liens.fichiers, r);  // told by the writer
                   });
  QAction* contact =
      element("Contact", "Contact...", "Ajouter un contact au journal des contacts VESTRAL.ADI");
  contact->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  QObject::connect(contact, &QAction::triggered, menu, [liens, fenetre] {
    Ouvrir_contact(fenetre, liens.contacts, liens.station, liens.texte_recu());
  });
  QObject::connect(element("Journal_contacts", "Journal des contacts",
                           "Liste des contacts enregistrés dans VESTRAL.ADI"),
                   &QAction::triggered, menu, [liens, fenetre] {
                     FenetreJournalContacts journal(liens.contacts, fenetre);
                     journal.exec();
                   });

  auto* minuterie = new QTimer(menu);
  minuterie->setObjectName(QStringLiteral("Minuterie_station"));
  minuterie->setInterval(kPeriode_station_ms);
  // Each tick passes what the rig's thread found to the main thread.
  QObject::connect(minuterie, &QTimer::timeout, menu, [liens] { liens.station.Signaler(); });
  minuterie->start();
  Ecouter_manipulateur(liens.station, menu);
}

}  // namespace vestral
