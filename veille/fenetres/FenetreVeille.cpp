/*
 * A band-watch window: while shown it hooks a TravailVeille (travail_) onto the transceiver's
 * capture and polls it on a timer, painting each spectrum row into the ChuteSpectre waterfall,
 * listing the signals in a table and turning spots into DX-cluster lines. Clicking a waterfall
 * label, a waterfall point or a table row tunes the transceiver through Accorder. DialogueSpots
 * edits the spot-server settings; Appliquer stores them, writes them to file and opens or closes
 * the ServeurSpots. A server asked to stop is parked in en_arret_ until it reports stopped, and
 * each later stop prunes the ones already done.
 */
#include "veille/fenetres/FenetreVeille.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "shell/Cp1252.h"
#include "shell/fenetres/OutilsQt.h"
#include "transceiver/EmetteurRecepteur.h"
#include "transceiver/ImageAccord.h"
#include "transceiver/fenetres/TRADUCTEUR_EDITEUR.h"

namespace vestral {
namespace {

// Every literal passes through here so that accented UTF-8 text reaches Qt intact.
QString U(const char* texte) {
  return QString::fromUtf8(texte);
}

// Colours span the row's noise floor (its 20th percentile) to 30 dB above.
constexpr float kPlage_db = 30.0f;
// The floor is the value at rank 0.2 × (bins − 1), truncated: with 101 bins that is the 21st
// smallest, index 20.
constexpr double kCentile_plancher = 0.2;
// The last text shown in the table, characters.
constexpr int kLongueur_texte = 60;
// Label rows along the top of the waterfall (labels close in pitch stagger).
constexpr int kRangs_marques = 3;

// Maps 0..1 over three ramps: 0.2 gives blue 100, 0.6 gives (127, 110, 100), and 1.0 gives white;
// values outside are clamped first.
QRgb Couleur(float valeur) {
  // Black, blue, yellow, white.
  const float v = std::clamp(valeur, 0.0f, 1.0f);
  // The cast truncates, so a ramp only reaches its end value when t is exactly 1.
  auto m = [](float a, float b, float t) { return static_cast<int>(a + (b - a) * t); };
  if (v < 0.4f) return qRgb(0, 0, m(0, 200, v / 0.4f));
  if (v < 0.8f) {
    const float t = (v - 0.4f) / 0.4f;
    return qRgb(m(0, 255, t), m(0, 220, t), m(200, 0, t));
  }
  const float t = (v - 0.8f) / 0.2f;
  return qRgb(255, m(220, 255, t), m(0, 255, t));
}

}  // namespace

// ------------------------------------------------------------- waterfall

ChuteSpectre::ChuteSpectre(QWidget* parent)
    : QWidget(parent), image_(kColonnes, kLignes, QImage::Format_RGB32) {
  image_.fill(Qt::black);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(400, 160);
  setCursor(Qt::CrossCursor);
}

// Linear map from widget x to Hz across the watched band; with a width of 500, x = 250 gives 200 +
// 250 × 2500 / 500 = 1450 Hz. The max() keeps a zero width from dividing by zero.
double ChuteSpectre::Frequence(double x) const {
  return kVeille_frequence_basse +
         x * (kVeille_frequence_haute - kVeille_frequence_basse) / std::max(width(), 1);
}

// Inverse of Frequence, used to place labels; a pitch outside the band lands outside the widget.
double ChuteSpectre::Abscisse(double hz) const {
  return (hz - kVeille_frequence_basse) * width() /
         (kVeille_frequence_haute - kVeille_frequence_basse);
}

void ChuteSpectre::Ajouter(const LigneSpectreVeille& ligne,
                           const std::vector<double>& frequences_cases) {
  const auto& db = ligne.puissances_db;
  // A row is dropped unless it has exactly one frequency per bin.
  if (db.empty() || db.size() != frequences_cases.size()) return;
  // The column-to-bin table is cached and rebuilt only when the bin count changes.
  if (cases_connues_ != db.size()) {
    // Each column shows the bin nearest to its frequency.
    colonnes_cases_.assign(kColonnes, 0);
    for (int c = 0; c < kColonnes; ++c) {
      const double hz = kVeille_frequence_basse +
                        (c + 0.5) * (kVeille_frequence_haute - kVeille_frequence_basse) / kColonnes;
      // lower_bound gives the first bin at or above the column's centre; the index then steps back
      // when the previous bin is nearer or when none lies above. With bins at 100 and 110 Hz and a
      // centre at 104 Hz, i goes from 1 to 0, since 4 < 6.
      const auto suivante = std::lower_bound(frequences_cases.begin(), frequences_cases.end(), hz);
      auto i = static_cast<int>(suivante - frequences_cases.begin());
      if (i > 0 && (i == static_cast<int>(db.size()) ||
                    hz - frequences_cases[i - 1] < frequences_cases[i] - hz))
        --i;
      colonnes_cases_[c] = std::clamp(i, 0, static_cast<int>(db.size()) - 1);
    }
    cases_connues_ = db.size();
  }
  std::vector<float> tri(db);
  // nth_element on a copy, so the row itself keeps its bin order.
  const auto rang = static_cast<std::ptrdiff_t>(kCentile_plancher * (tri.size() - 1));
  std::nth_element(tri.begin(), tri.begin() + rang, tri.end());
  const float plancher = tri[rang];
  // Newest row on top: the others move down by one.
  std::memmove(image_.scanLine(1), image_.scanLine(0),
               static_cast<std::size_t>(image_.bytesPerLine()) * (kLignes - 1));
  // Row 0 is free to overwrite once the shift is done; the image is RGB32, so one QRgb per pixel.
  auto* pixels = reinterpret_cast<QRgb*>(image_.scanLine(0));
  for (int c = 0; c < kColonnes; ++c)
    pixels[c] = Couleur((db[colonnes_cases_[c]] - plancher) / kPlage_db);
  update();
}

void ChuteSpectre::Marques(std::vector<Marque> marques) {
  marques_ = std::move(marques);
  update();
}

// The image is stretched over the whole widget. Labels are drawn in pitch order and zones_ is
// rebuilt on every paint, so clicks always match what is on screen.
void ChuteSpectre::paintEvent(QPaintEvent*) {
  QPainter peintre(this);
  peintre.drawImage(rect(), image_);
  QFont police = font();
  police.setPixelSize(11);
  police.setBold(true);
  peintre.setFont(police);
  const QFontMetrics mesures(police);
  zones_.clear();
  int rang = 0;
  double derniere = -1e9;
  std::vector<Marque> tri = marques_;
  std::sort(tri.begin(), tri.end(),
            [](const Marque& a, const Marque& b) { return a.hauteur < b.hauteur; });
  for (const Marque& m : tri) {
    const int x = static_cast<int>(std::lround(Abscisse(m.hauteur)));
    const int largeur = mesures.horizontalAdvance(m.texte) + 6;
    // When this label's centre is closer to the previous one than its own width, it drops to the
    // next of the three rows, wrapping to the top; otherwise it returns to row 0. With a width of
    // 40 and centres at 100 and 120, 20 < 40 gives row 1.
    rang = Abscisse(m.hauteur) - derniere < largeur ? (rang + 1) % kRangs_marques : 0;
    derniere = Abscisse(m.hauteur);
    const QRect zone(x - largeur / 2, 2 + rang * (mesures.height() + 3), largeur,
                     mesures.height() + 2);
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(QColor(0, 0, 0, 170));
    peintre.drawRect(zone);
    peintre.setPen(QColor(255, 255, 255));
    peintre.drawLine(x, zone.bottom(), x, zone.bottom() + 6);
    peintre.drawText(zone, Qt::AlignCenter, m.texte);
    // Each label's rectangle is stored with its exact pitch for mousePressEvent.
    zones_.emplace_back(zone, m.hauteur);
  }
}

void ChuteSpectre::mousePressEvent(QMouseEvent* evenement) {
  // Nothing to do without a callback or for buttons other than the left one.
  if (evenement->button() != Qt::LeftButton || !Clic) return;
  const QPoint p = evenement->position().toPoint();
  // A click on a label tunes its exact pitch, and the first label in pitch order wins where labels
  // overlap; anywhere else, the x position is converted to Hz.
  for (const auto& [zone, hauteur] : zones_)
    if (zone.contains(p)) return Clic(hauteur);
  Clic(Frequence(p.x()));
}

// ---------------------------------------------------------- server dialog

DialogueSpots::DialogueSpots(const ReglagesSpots& reglages, std::optional<double> cadran_poste_khz,
                             Rapport& rapport, QWidget* parent)
    : QDialog(parent), rapport_(rapport), reglages_(reglages) {
  setObjectName(QStringLiteral("DialogueSpots"));
  setWindowTitle(U("Serveur de spots"));
  auto* formulaire = new QFormLayout;
  Actif = new QCheckBox(U("envoyer les spots aux clients telnet (DX-cluster)"), this);
  Actif->setObjectName(QStringLiteral("Actif"));
  Actif->setChecked(reglages.actif);
  formulaire->addRow(U("Serveur en marche :"), Actif);
  Adresse = new QLineEdit(Vers_qt(Texte_adresse_ecoute(reglages.adresse)), this);
  Adresse->setObjectName(QStringLiteral("Adresse"));
  Adresse->setToolTip(U("[ADRESSE:]PORT ; 127.0.0.1:7300 par défaut (cette machine seule)"));
  formulaire->addRow(U("Adresse d'écoute :"), Adresse);
  Indicatif = new QLineEdit(Vers_qt(reglages.indicatif), this);
  Indicatif->setObjectName(QStringLiteral("Indicatif"));
  Indicatif->setMaxLength(20);
  formulaire->addRow(U("Indicatif du veilleur :"), Indicatif);
  Cadran = new QLineEdit(Vers_qt(Texte_cadran(reglages.cadran_khz)), this);
  Cadran->setObjectName(QStringLiteral("Cadran"));
  // The placeholder shows the rig's current dial when one is known: an empty field lets Cadran_khz
  // fall back to it.
  Cadran->setPlaceholderText(cadran_poste_khz
                                 ? U("celle du poste (%1)").arg(*cadran_poste_khz, 0, 'f', 1)
                                 : U("celle du poste"));
  formulaire->addRow(U("Fréquence du cadran (kHz) :"), Cadran);
  auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  boutons->button(QDialogButtonBox::Cancel)->setText(U("Annuler"));
  connect(boutons, &QDialogButtonBox::accepted, this, &DialogueSpots::accept);
  connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* colonne = new QVBoxLayout(this);
  colonne->addLayout(formulaire);
  colonne->addWidget(boutons);
}

// Parsing and validation happen in Reglages_spots_saisis. On failure the error goes to rapport_
// and the dialog stays open; on success the result is kept for Reglages().
void DialogueSpots::accept() {
  std::string erreur;
  const auto r = Reglages_spots_saisis(Actif->isChecked(), Depuis_qt(Adresse->text().trimmed()),
                                       Depuis_qt(Indicatif->text().trimmed()),
                                       Depuis_qt(Cadran->text().trimmed()), erreur);
  if (!r) {
    rapport_.Erreur(erreur);  // what was typed stays for a correction
    return;
  }
  reglages_ = *r;
  QDialog::accept();
}

// ----------------------------------------------------------------- window

FenetreVeille::FenetreVeille(const LiensVeille& liens, QWidget* parent)
    : QMainWindow(parent, Qt::Window),
      liens_(liens),
      travail_(ReglagesVeille{}),
      reglages_(Lire_reglages_spots(liens.fichiers)) {
  // travail_ was built from default ReglagesVeille, with no dial and no spotter call, so its spots
  // carry only the pitch and Publier adds the dial.
  setObjectName(QStringLiteral("Veille_de_bande"));
  setWindowTitle(U("Veille de bande"));
  resize(760, 560);

  auto* centre = new QWidget(this);
  auto* colonne = new QVBoxLayout(centre);
  Etat = new QLabel(centre);
  Etat->setObjectName(QStringLiteral("Etat"));
  Etat->setWordWrap(true);
  colonne->addWidget(Etat);
  auto* partage = new QSplitter(Qt::Vertical, centre);
  Chute = new ChuteSpectre(partage);
  Chute->setObjectName(QStringLiteral("Chute"));
  // A waterfall click, on a label or on a point, tunes the transceiver there.
  Chute->Clic = [this](double hz) { Accorder(hz); };
  Table = new QTableWidget(0, 5, partage);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setHorizontalHeaderLabels({U("Fréquence (Hz)"), U("Vitesse (mots/min)"), U("S/B (dB)"),
                                    U("Indicatif"), U("Dernier texte")});
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  Table->verticalHeader()->hide();
  Table->horizontalHeader()->setStretchLastSection(true);
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // Column 0 carries the pitch in UserRole (set by Remplir_table), so a click on any cell of a row
  // tunes that signal.
  connect(Table, &QTableWidget::cellClicked, this, [this](int ligne, int) {
    if (const QTableWidgetItem* item = Table->item(ligne, 0))
      Accorder(item->data(Qt::UserRole).toDouble());
  });
  partage->addWidget(Chute);
  partage->addWidget(Table);
  partage->setStretchFactor(0, 3);
  partage->setStretchFactor(1, 2);
  colonne->addWidget(partage, 1);
  setCentralWidget(centre);

  QMenu* menu = menuBar()->addMenu(U("&Serveur de spots"));
  menu->setObjectName(QStringLiteral("Menu_spots"));
  Serveur_actif = menu->addAction(U("Serveur de spots en marche"));
  Serveur_actif->setObjectName(QStringLiteral("Serveur_actif"));
  Serveur_actif->setCheckable(true);
  // Switching the server on with no spotter call unchecks the action and opens the dialog instead;
  // every other case goes through Appliquer.
  connect(Serveur_actif, &QAction::triggered, this, [this](bool actif) {
    ReglagesSpots r = reglages_;
    r.actif = actif;
    if (actif && r.indicatif.empty()) {
      Serveur_actif->setChecked(false);
      Ouvrir_reglages();  // the spotter's call first
      return;
    }
    Appliquer(r);
  });
  Reglages_serveur = menu->addAction(U("Réglages du serveur de spots..."));
  Reglages_serveur->setObjectName(QStringLiteral("Reglages_serveur"));
  connect(Reglages_serveur, &QAction::triggered, this, [this] { Ouvrir_reglages(); });

  // The timer runs only while the window is shown: started in Attacher, stopped in a
  // non-spontaneous hideEvent.
  minuterie_ = new QTimer(this);
  minuterie_->setInterval(kPeriode_ms);
  connect(minuterie_, &QTimer::timeout, this, [this] { Rafraichir(); });

  // A server switched on at the last run listens again (a port taken now
  // is told once; the setting stays for the next run).
  if (reglages_.actif) {
    // Uses the settings read from file; on failure serveur_ stays null and the action below is
    // left unchecked.
    serveur_ = ServeurSpots::Ouvrir({reglages_.adresse, reglages_.indicatif, {}}, liens_.rapport);
  }
  Serveur_actif->setChecked(serveur_ != nullptr);
  Etat->setText(Texte_attente());
}

// Detaching first stops the capture from feeding travail_ before the servers are asked to stop.
FenetreVeille::~FenetreVeille() {
  Detacher();
  // Every server flushes at once, each within its bound.
  Arreter_serveur();
}

void FenetreVeille::Arreter_serveur() {
  // Drops the parked servers that have finished stopping; the current one is asked to stop and
  // then parked in en_arret_ instead of being destroyed here.
  std::erase_if(en_arret_, [](const auto& s) { return s->Arrete(); });
  if (!serveur_) return;
  serveur_->Demander_arret();
  en_arret_.push_back(std::move(serveur_));
}

QString FenetreVeille::Texte_attente() {
  return U(
      "La fenêtre « EMETTEUR-RECEPTEUR CW » n'est pas en réception : la veille attend. "
      "Ouvrez « Réception / Transmission » (menu Actions) ; la veille commence dès que "
      "la réception démarre.");
}

// Switches to another transceiver window, or to none when null: the old capture is released, the
// old shortcut is deleted later, and attachment happens again only if this window is visible.
void FenetreVeille::Suivre(TForm8* emetteur_recepteur) {
  Detacher();
  if (raccourci_) raccourci_->deleteLater();
  emetteur_recepteur_ = emetteur_recepteur;
  if (emetteur_recepteur) {
    // A key the editor does not use, as Ctrl+L for the contact.
    raccourci_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), emetteur_recepteur);
    raccourci_->setObjectName(QStringLiteral("Raccourci_veille"));
    raccourci_->setContext(Qt::WindowShortcut);
    connect(raccourci_, &QShortcut::activated, this, [this] { Ouvrir(); });
  }
  if (isVisible()) Attacher();
}

EmetteurRecepteur* FenetreVeille::Recepteur() const {
  return emetteur_recepteur_ ? &emetteur_recepteur_->Emetteur_recepteur() : nullptr;
}

void FenetreVeille::Ouvrir() {
  show();
  raise();
  activateWindow();
}

void FenetreVeille::showEvent(QShowEvent* evenement) {
  QMainWindow::showEvent(evenement);
  Attacher();
}

// attache_ keeps the observer from being set twice. The timer and the refresh run even without a
// transceiver, so the waiting text still shows.
void FenetreVeille::Attacher() {
  if (EmetteurRecepteur* er = Recepteur(); er && !attache_) {
    // The transceiver window is shown modally: this window stays usable
    // beside it as one of its own.
    emetteur_recepteur_->winId();
    winId();
    if (QWindow* w = windowHandle()) w->setTransientParent(emetteur_recepteur_->windowHandle());
    // From here the capture feeds travail_; Detacher clears that pointer before travail_ can go
    // away.
    er->Observer_capture(&travail_);
    attache_ = true;
  }
  minuterie_->start();
  Rafraichir();
}

void FenetreVeille::hideEvent(QHideEvent* evenement) {
  QMainWindow::hideEvent(evenement);
  // A spontaneous hide comes from the window system, as a minimise does, not from closing the
  // window.
  if (evenement->spontaneous()) return;  // minimised: the watch goes on
  Detacher();
  minuterie_->stop();
}

// The observer is cleared only if this window set it; travail_ is stopped in every case.
void FenetreVeille::Detacher() {
  if (attache_ && emetteur_recepteur_)
    emetteur_recepteur_->Emetteur_recepteur().Observer_capture(nullptr);
  attache_ = false;
  travail_.Arreter();
}

// When reception has ended the work is stopped, but its results are still taken, so the last rows
// and spots are drained. The table and labels are rebuilt only when r.nouveau is set.
void FenetreVeille::Rafraichir() {
  EmetteurRecepteur* er = Recepteur();
  const bool reception = er && er->Reception_en_cours();
  if (!reception && travail_.En_marche()) travail_.Arreter();
  TravailVeille::Resultats r = travail_.Prendre();
  echantillons_entendus_ = r.echantillons;
  for (const auto& ligne : r.lignes) Chute->Ajouter(ligne, r.frequences_cases);
  if (r.nouveau) {
    Remplir_table(r.signaux);
    std::vector<ChuteSpectre::Marque> marques;
    // Only live signals get a waterfall label: the callsign if one is known, else the rounded
    // pitch.
    for (const auto& s : r.signaux)
      if (s.vivant)
        marques.push_back({s.hauteur, s.indicatif.empty() ? QString::number(std::lround(s.hauteur))
                                                          : Vers_qt(s.indicatif)});
    Chute->Marques(std::move(marques));
  }
  // Publier changes the spots in place, adding the dial to their frequency.
  Publier(r.spots);
  if (!reception) {
    Etat->setText(Texte_attente());
  } else {
    int vivants = 0;
    // A bool adds 0 or 1, so this counts the live signals.
    for (const auto& s : r.signaux) vivants += s.vivant;
    QString texte = U("Veille en cours : %1 signal(s) décodé(s).").arg(vivants);
    if (r.blocs_perdus > 0)
      texte += U(" %1 bloc(s) de réception sauté(s) : la machine ne suit pas.").arg(r.blocs_perdus);
    Etat->setText(texte);
  }
}

// Rows are reused and cells created only when missing; setText runs only when the text differs.
// setRowCount drops the rows beyond the signal count.
void FenetreVeille::Remplir_table(const std::vector<SignalVeille>& signaux) {
  Table->setRowCount(static_cast<int>(signaux.size()));
  int ligne = 0;
  for (const auto& s : signaux) {
    std::string texte = s.texte;
    // Keeps only the tail of the text: 75 characters lose their first 15.
    if (texte.size() > kLongueur_texte) texte.erase(0, texte.size() - kLongueur_texte);
    for (char& c : texte)
      if (c == '\r' || c == '\n') c = ' ';
    const QString cases[] = {QString::number(s.hauteur, 'f', 1),
                             QString::number(std::lround(s.mots_par_minute)),
                             QString::number(std::lround(s.rapport_signal_bruit_db)),
                             Vers_qt(s.indicatif), Vers_qt(texte)};
    for (int colonne = 0; colonne < 5; ++colonne) {
      QTableWidgetItem* item = Table->item(ligne, colonne);
      if (!item) {
        item = new QTableWidgetItem;
        Table->setItem(ligne, colonne, item);
      }
      if (item->text() != cases[colonne]) item->setText(cases[colonne]);
      // Signals heard no more are shown in the placeholder colour.
      item->setForeground(s.vivant ? palette().text() : palette().placeholderText());
      if (colonne == 0) item->setData(Qt::UserRole, s.hauteur);
    }
    ++ligne;
  }
}

// The dial typed in the settings comes first, then the rig's dial (Hz to kHz), else none.
std::optional<double> FenetreVeille::Cadran_khz() const {
  if (reglages_.cadran_khz) return reglages_.cadran_khz;
  if (liens_.cadran_poste_hz)
    if (const auto hz = liens_.cadran_poste_hz()) return static_cast<double>(*hz) / 1000.0;
  return std::nullopt;
}

// One UTC time, in minutes since midnight, is taken for the whole batch.
void FenetreVeille::Publier(std::vector<SpotVeille>& spots) {
  if (spots.empty()) return;
  // Without a dial the spots are only shown (a cluster needs the frequency).
  const auto cadran = Cadran_khz();
  const std::time_t maintenant =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&maintenant, &utc);
  const int minutes = utc.tm_hour * 60 + utc.tm_min;
  for (SpotVeille& spot : spots) {
    // The engine gives the pitch alone: the dial read now is added.
    if (cadran) spot.frequence_khz += *cadran;
    // Without a dial or a spotter call the spot only goes to the status bar, its frequency shown ×
    // 1000: the pitch in Hz when there is no dial.
    if (!cadran || reglages_.indicatif.empty()) {
      statusBar()->showMessage(U("Indicatif repéré : %1 (%2), %3 Hz")
                                   .arg(Vers_qt(spot.indicatif),
                                        spot.genre == GenreSpot::Appel ? U("appel") : U("réponse"))
                                   .arg(spot.frequence_khz * 1000.0, 0, 'f', 0));
      continue;
    }
    // The line is shown even when no server is running.
    const std::string ligne = Ligne_spot(spot, reglages_.indicatif, minutes);
    if (serveur_) serveur_->Publier(ligne);
    statusBar()->showMessage(Vers_qt(ligne));
  }
  // This notice replaces the per-spot messages above.
  if (serveur_ && !cadran)
    statusBar()->showMessage(
        U("Spots non envoyés : fréquence du cadran inconnue (réglages du serveur, ou un poste "
          "commandé par hamlib)."));
}

// The server is restarted when the address or the call changes, and stopped when it is switched
// off. If it cannot open, actif is saved as false. The return value is false only when switching
// on was asked for and failed.
bool FenetreVeille::Appliquer(const ReglagesSpots& r) {
  const bool changement = r.adresse != reglages_.adresse || r.indicatif != reglages_.indicatif;
  reglages_ = r;
  if (!r.actif || changement) Arreter_serveur();
  if (r.actif && !serveur_)
    serveur_ = ServeurSpots::Ouvrir({r.adresse, r.indicatif, {}}, liens_.rapport);
  // A port that cannot be had was told; the server stays off.
  reglages_.actif = serveur_ != nullptr;
  Serveur_actif->setChecked(reglages_.actif);
  (void)Ecrire_reglages_spots(liens_.fichiers, reglages_);  // a failure is told by the writer
  return !r.actif || serveur_ != nullptr;
}

// The dialog gets the rig's dial for its placeholder; Cancel changes nothing.
void FenetreVeille::Ouvrir_reglages() {
  std::optional<double> poste;
  if (liens_.cadran_poste_hz)
    if (const auto hz = liens_.cadran_poste_hz()) poste = static_cast<double>(*hz) / 1000.0;
  DialogueSpots dialogue(reglages_, poste, liens_.rapport, this);
  if (dialogue.exec() != QDialog::Accepted) return;
  Appliquer(dialogue.Reglages());
}

// Converts the pitch to a column of the transceiver's spectrum using its displayed bounds, then
// replays a mouse-down there. Nothing happens unless reception is running and that image has a
// positive width.
void FenetreVeille::Accorder(double hz) {
  EmetteurRecepteur* er = Recepteur();
  if (!er || !er->Reception_en_cours()) return;
  // The column of the transceiver's spectrum where that pitch lies: the
  // click there searches the strongest line around it and tunes on it.
  const int largeur = er->Accord().Geometrie().W;
  if (largeur <= 0) return;
  const double x = (hz - kFrequence_min_affichee) * largeur /
                   (kFrequence_max_affichee - kFrequence_min_affichee);
  er->Image_spectreMouseDown(std::clamp(static_cast<int>(std::lround(x)), 0, largeur - 1));
}

}  // namespace vestral
