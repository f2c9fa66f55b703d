// The window "Veille de bande": every station of the transceiver window's
// passband at once, while that window receives. A waterfall of 200-2700 Hz
// with each decoded station's callsign (or its pitch) written at its
// frequency, and a table of the signals (frequency, speed, SNR, callsign,
// last text) refreshed four times a second. A click on a row, a label or
// the waterfall tunes the transceiver window there as a click on its
// spectrum does. Its menu switches the telnet spot server on and off and
// sets it up (VESTRAL.INI); the spots the watch finds go to its clients.
//
// The engine runs on TravailVeille's thread, fed by the transceiver's
// capture pump; this window only takes the results on its timer.
#pragma once

#include <QDialog>
#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/FONCTIONS_FICHIERS.h"
#include "shell/Rapport.h"
#include "station/ServeurSpots.h"
#include "veille/fenetres/ReglagesSpots.h"
#include "veille/fenetres/TravailVeille.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QShortcut;
class QTableWidget;
class QTimer;

namespace vestral {

class EmetteurRecepteur;
class TForm8;

// The waterfall: newest row on top, colours from the row's noise floor up
// 30 dB, the stations' labels along the top.
class ChuteSpectre : public QWidget {
 public:
  static constexpr int kColonnes = 500;  // 5 Hz each
  static constexpr int kLignes = 240;    // about 45 s of rows

  explicit ChuteSpectre(QWidget* parent);
  void Ajouter(const LigneSpectreVeille& ligne, const std::vector<double>& frequences_cases);
  struct Marque {
    double hauteur;  // Hz
    QString texte;
  };
  void Marques(std::vector<Marque> marques);
  // Hz under x (widget pixels), and the other way round.
  [[nodiscard]] double Frequence(double x) const;
  [[nodiscard]] double Abscisse(double hz) const;

  std::function<void(double hz)> Clic;
  const QImage& Image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* evenement) override;
  void mousePressEvent(QMouseEvent* evenement) override;

 private:
  QImage image_;
  std::vector<Marque> marques_;
  std::vector<std::pair<QRect, double>> zones_;  // label rectangles, last painted
  std::vector<int> colonnes_cases_;              // bin of each column
  std::size_t cases_connues_ = 0;
};

struct LiensVeille {
  Rapport& rapport;
  FichiersTexte& fichiers;  // VESTRAL.INI
  // The rig's dial in Hz, when a rig answers (may be empty).
  std::function<std::optional<int64_t>()> cadran_poste_hz;
};

class DialogueSpots : public QDialog {
  Q_OBJECT
 public:
  DialogueSpots(const ReglagesSpots& reglages, std::optional<double> cadran_poste_khz,
                Rapport& rapport, QWidget* parent);
  // "OK": the settings typed, when valid (else told, the dialog stays).
  void accept() override;
  const ReglagesSpots& Reglages() const { return reglages_; }

  QCheckBox* Actif;
  QLineEdit* Adresse;
  QLineEdit* Indicatif;
  QLineEdit* Cadran;

 private:
  Rapport& rapport_;
  ReglagesSpots reglages_;
};

class FenetreVeille : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kPeriode_ms = 250;

  FenetreVeille(const LiensVeille& liens, QWidget* parent);
  ~FenetreVeille() override;

  // The transceiver window whose reception is watched; Ctrl+B there opens
  // this window (that one is modal: the "Actions" menu is out of reach).
  void Suivre(TForm8* emetteur_recepteur);
  // Shows the window (from the "Actions" menu, or Ctrl+B).
  void Ouvrir();
  // The timer's work: results taken, table, waterfall, spots to the server.
  void Rafraichir();
  // Samples the engine had heard at the last Rafraichir (since its worker
  // started).
  int64_t Echantillons_entendus() const { return echantillons_entendus_; }
  // Tunes the transceiver window to `hz`, as a click on its spectrum there.
  void Accorder(double hz);
  // The engine's spots (pitch alone, kHz): the dial added, each line sent
  // to the server's clients and shown in the status bar.
  void Publier(std::vector<SpotVeille>& spots);

  // The server's settings put to work and written; false when the server
  // was asked for and could not listen (told).
  bool Appliquer(const ReglagesSpots& reglages);
  const ReglagesSpots& Reglages() const { return reglages_; }
  ServeurSpots* Serveur() { return serveur_.get(); }

  QLabel* Etat;
  ChuteSpectre* Chute;
  QTableWidget* Table;
  QAction* Serveur_actif;
  QAction* Reglages_serveur;

  static QString Texte_attente();

 protected:
  void showEvent(QShowEvent* evenement) override;
  void hideEvent(QHideEvent* evenement) override;

 private:
  EmetteurRecepteur* Recepteur() const;
  void Attacher();
  void Detacher();
  void Remplir_table(const std::vector<SignalVeille>& signaux);
  std::optional<double> Cadran_khz() const;
  void Ouvrir_reglages();
  // The server asked to stop, without waiting for it.
  void Arreter_serveur();

  LiensVeille liens_;
  QPointer<TForm8> emetteur_recepteur_;
  QPointer<QShortcut> raccourci_;  // Ctrl+B, on the transceiver window
  bool attache_ = false;
  TravailVeille travail_;
  int64_t echantillons_entendus_ = 0;
  QTimer* minuterie_;
  ReglagesSpots reglages_;
  std::unique_ptr<ServeurSpots> serveur_;
  // Servers switched off, still sending their last lines on their own
  // threads (never waited for here; the destructor waits their bound).
  std::vector<std::unique_ptr<ServeurSpots>> en_arret_;
};

}  // namespace vestral
