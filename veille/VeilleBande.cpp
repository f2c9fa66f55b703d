#include "veille/VeilleBande.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>

#include "morse/DecodeurSensible.h"
#include "morse/TableMorse.h"
#include "shell/FormatSon.h"
#include "veille/Canaliseur.h"
#include "veille/FiltreVoie.h"
#include "veille/IndicatifsEntendus.h"

namespace vestral {
namespace {

constexpr int64_t kFe = kFrequence_echantillonnage_entree;
// A decoder opened on a signal found late first reads this much of the past.
constexpr int64_t kMemoire = 5 * kFe;
// The decoders are fed every this many frames (93 ms), the past read on
// opening in blocks as long: a decoder dates what it finds in a block by
// the block, and a character is judged by the frames around that date.
constexpr int kTrames_par_bloc = 4;
constexpr int64_t kBloc_decodeur = kTrames_par_bloc * Canaliseur::kPas;
// Characters dated alike, this many or more: a replay, dated back (Morse
// timing in dots; the speed assumed before one is found).
constexpr std::size_t kCaracteres_rejeu = 2;
constexpr double kSecondes_point_a_1_mpm = 1.2;
constexpr double kPoints_trait = 3.0;
constexpr double kPoints_ecart_lettre = 3.0;
constexpr double kPoints_ecart_mot = 7.0;
constexpr double kPoints_caractere_inconnu = 7.0;
constexpr double kVitesse_rejeu_defaut = 20.0;
// A frame stands out of the floor (the bin's lowest quarter) by this much
// when the key is down; it sits at the floor below the second level.
constexpr float kSeuil_allume_db = 11.0f;
constexpr float kSeuil_eteint_db = 6.0f;
constexpr float kQuantile_plancher = 0.25f;
constexpr float kPas_plancher_db = 0.4f;
constexpr double kPlancher_sur_moyenne = 0.2877;  // -ln(0.75)
// A signal's level: this quantile of its lit frames (mostly whole dashes).
constexpr float kQuantile_niveau = 0.85f;
constexpr float kPas_niveau_db = 0.3f;
// The noise near a signal is read this many bins away from it.
constexpr int kBruit_pres = 3;
constexpr int kBruit_loin = 16;
// A bin lit in fewer of its last 128 frames holds noise alone.
constexpr int kTrames_allumees_calme = 8;
// The ratio's noise band, Hz.
constexpr double kBande_rapport_hz = 2500.0;
// A callsign is spotted once heard this many times; so many wait for it.
constexpr int kFois_indicatif = 3;
constexpr std::size_t kAttente_max = 8;
// A character decoded counts when its bin was lit in this many of the
// frames around it (mostly before: a character comes out once the gap
// after it is long enough).
constexpr int kTrames_avant_caractere = 64;
constexpr int kTrames_apres_caractere = 8;
constexpr int kAllumees_autour_caractere = 6;
// A replayed character is dated where its marks ended, not when the gap
// after it was heard: its own frames are before that date.
constexpr int kTrames_apres_rejeu = 2;
// A keyed carrier: lit in this many of the last 128 frames (3 s), and at
// the floor in as many.
constexpr int kTrames_allumees_min = 20;
constexpr int kTrames_eteintes_min = 10;
// Lit frames shared with a stronger neighbour: its leakage, not a signal.
constexpr double kPart_commune_fuite = 0.8;
// No new signal this close to a live one (Hz); a signal heard no more comes
// back when a carrier shows this close to its pitch.
constexpr double kEcart_voisin_hz = 45.0;
constexpr double kEcart_reprise_hz = 25.0;
// Two live decoders closer than this follow the same signal.
constexpr double kEcart_doublon_hz = 25.0;
// The narrow band is moved when the signal drifts this far from its centre.
constexpr double kRecentrage_hz = 3.0;
// How far a pitch moves towards each new measure of its peak (every 93 ms).
constexpr double kSuivi_hauteur = 0.05;
// A signal heard no more for this long is closed; closed and silent ones
// are forgotten after the second delay (unless everything is kept).
constexpr int64_t kSilence_fermeture = 25 * kFe;
constexpr int64_t kOubli = 15 * 60 * kFe;
constexpr std::size_t kTexte_max = 4096;          // the tail kept of a live run's text
constexpr std::size_t kQueue_analyse = 240;       // text read again for callsigns
constexpr std::size_t kLignes_spectre_max = 330;  // about a minute of rows

float En_db(float p) {
  return 10.0f * std::log10(p + 1e-12f);
}

int Allumees(const uint64_t a, const uint64_t b) {
  return std::popcount(a) + std::popcount(b);
}

}  // namespace

struct VeilleBande::Voie {
  SignalVeille signal;
  std::unique_ptr<DecodeurMorse> decodeur;   // none once closed
  std::unique_ptr<FiltreVoie> filtre;        // what the decoder hears
  int64_t origine = 0;                       // position of the decoder's first sample
  std::size_t texte_retire = 0;              // characters dropped from the text's front
  std::size_t analyse_jusqu_a = 0;           // text read for callsigns, from its very start
  std::vector<IndicatifEntendu> en_attente;  // heard calling, not yet often enough
  bool vitesse_connue = false;
  // The tone's level while the key is down: a high quantile of the lit
  // frames' power at its pitch (dB), followed step by step.
  float niveau_db = 0;
  bool niveau_connu = false;
};

VeilleBande::VeilleBande(const ReglagesVeille& reglages)
    : reglages_(reglages),
      canaliseur_(std::make_unique<Canaliseur>(reglages.frequence_basse, reglages.frequence_haute)),
      filtre_spots_(std::make_unique<FiltreSpots>()),
      memoire_(static_cast<std::size_t>(kMemoire), kEchantillon_silence) {
  const std::size_t n = static_cast<std::size_t>(canaliseur_->Nombre_cases());
  plancher_db_.assign(n, 0.0f);
  for (auto& bits : allumee_) bits.assign(n, 0);
  for (auto& bits : eteinte_) bits.assign(n, 0);
  energie_.assign(n, 0.0f);
  cumul_spectre_.assign(n, 0.0f);
}

VeilleBande::~VeilleBande() = default;

void VeilleBande::Pousser(std::span<const uint8_t> echantillons) {
  for (const uint8_t e : echantillons) {
    memoire_[static_cast<std::size_t>(position_ % kMemoire)] = e;
    ++position_;
    if (canaliseur_->Pousser((static_cast<float>(e) - 128.0f) / 128.0f)) Traiter_trame();
  }
  Alimenter_decodeurs(position_);
}

void VeilleBande::Alimenter_decodeurs(int64_t jusqu_a) {
  if (jusqu_a <= alimente_jusqu_a_) return;
  // The samples alimente_jusqu_a_ .. jusqu_a sit in the ring, in at most
  // two pieces.
  const int64_t debut = alimente_jusqu_a_;
  const std::size_t a = static_cast<std::size_t>(debut % kMemoire);
  const std::size_t n = static_cast<std::size_t>(jusqu_a - debut);
  const std::size_t premier = std::min(n, memoire_.size() - a);
  const std::span<const uint8_t> morceau1(memoire_.data() + a, premier);
  const std::span<const uint8_t> morceau2(memoire_.data(), n - premier);
  for (auto& voie : voies_) {
    if (!voie->decodeur) continue;
    for (const auto morceau : {morceau1, morceau2}) {
      if (morceau.empty()) continue;
      voie->filtre->Filtrer(morceau, filtre_);
      voie->decodeur->Pousser(filtre_);
    }
    Lire_evenements(*voie);
  }
  alimente_jusqu_a_ = jusqu_a;
}

// Until it knows a fist, a decoder keeps the key states it hears and reads
// them all at once when it has learned: the characters of those seconds
// come out together, dated by the moment it learned. Each is dated back
// where it was sent, the last one a letter gap before that moment and each
// one before it its length in dots earlier, at the speed found, so that the
// noise it read before the station started falls where the bin was dark.
void VeilleBande::Dater_rejeu(std::size_t premier, std::size_t fin) {
  const double mpm = voie_vitesse_ > 0 ? voie_vitesse_ : kVitesse_rejeu_defaut;
  const double point = kSecondes_point_a_1_mpm / mpm * static_cast<double>(kFe);
  double t = static_cast<double>(evenements_[premier].position) - kPoints_ecart_lettre * point;
  for (std::size_t i = fin; i-- > premier;) {
    EvenementDecodeur& e = evenements_[i];
    if (e.type != TypeEvenement::Caractere) continue;
    e.position = static_cast<int64_t>(std::lround(t));
    rejoues_[i] = 1;
    if (e.valeur == ' ') {
      t -= (kPoints_ecart_mot - kPoints_ecart_lettre) * point;
      continue;
    }
    const std::string_view motif = Motif_morse(static_cast<uint8_t>(e.valeur));
    double points = motif.empty() ? kPoints_caractere_inconnu : -1.0;
    for (const char m : motif) points += (m == '_' ? kPoints_trait : 1.0) + 1.0;
    t -= (points + kPoints_ecart_lettre) * point;
  }
}

void VeilleBande::Lire_evenements(Voie& voie) {
  evenements_.clear();
  voie.decodeur->Prendre_evenements(evenements_);
  // A replay: several characters dated alike.
  voie_vitesse_ = voie.signal.mots_par_minute;
  rejoues_.assign(evenements_.size(), 0);
  for (std::size_t i = 0; i < evenements_.size();) {
    std::size_t j = i, caracteres = 0;
    while (j < evenements_.size() && evenements_[j].position == evenements_[i].position) {
      if (evenements_[j].type == TypeEvenement::Vitesse) voie_vitesse_ = evenements_[j].valeur;
      if (evenements_[j].type == TypeEvenement::Caractere && evenements_[j].valeur != ' ')
        ++caracteres;
      ++j;
    }
    if (caracteres >= kCaracteres_rejeu) Dater_rejeu(i, j);
    i = j;
  }
  for (std::size_t i = 0; i < evenements_.size(); ++i) {
    const EvenementDecodeur& e = evenements_[i];
    const int64_t position = voie.origine + e.position;
    switch (e.type) {
      case TypeEvenement::Caractere: {
        const char c = static_cast<char>(e.valeur);
        std::string& texte = voie.signal.texte;
        if (c == ' ' && (texte.empty() || texte.back() == ' ')) break;
        if (c != ' ' &&
            !Caractere_entendu(voie, position,
                               rejoues_[i] ? kTrames_apres_rejeu : kTrames_apres_caractere))
          break;
        texte.push_back(c);
        if (c != ' ')
          voie.signal.dernier_entendu = position;
        else
          Chercher_indicatifs(voie, position);
        if (!reglages_.garder_signaux_eteints && texte.size() > kTexte_max) {
          const std::size_t retire = texte.size() - kTexte_max / 2;
          texte.erase(0, retire);
          voie.texte_retire += retire;
        }
        break;
      }
      case TypeEvenement::Vitesse:
        voie.signal.mots_par_minute = e.valeur;
        voie.vitesse_connue = true;
        break;
      case TypeEvenement::Presence:
        if (e.valeur) voie.signal.dernier_entendu = std::max(voie.signal.dernier_entendu, position);
        break;
      default:
        break;
    }
  }
}

bool VeilleBande::Allumee(std::size_t raie, int64_t trame) const {
  const int64_t age = trames_ - trame;
  if (age < 0 || age >= 64 * kMots_allumee) return false;
  return (allumee_[static_cast<std::size_t>(age / 64)][raie] >> (age % 64)) & 1;
}

// A character is kept when the signal's bin was lit often enough around it
// (a second and a half before, a fifth after): a decoder that reads noise before the
// station starts, after it ends or in its pauses prints nothing.
bool VeilleBande::Caractere_entendu(const Voie& voie, int64_t position, int apres) const {
  const std::size_t raie = static_cast<std::size_t>(canaliseur_->Case_de(voie.signal.hauteur));
  const int64_t trame = (position - Canaliseur::kTaille) / Canaliseur::kPas + 1;
  int allumees = 0;
  for (int64_t t = trame - kTrames_avant_caractere; t <= trame + apres; ++t)
    allumees += Allumee(raie, t) ? 1 : 0;
  return allumees >= kAllumees_autour_caractere;
}

void VeilleBande::Chercher_indicatifs(Voie& voie, int64_t position) {
  const std::string& texte = voie.signal.texte;
  // The tail of the text not yet read, with enough before it for the
  // patterns ("CQ ... DE CALL"); cut at a word's start.
  std::size_t debut = texte.size() > kQueue_analyse ? texte.size() - kQueue_analyse : 0;
  while (debut > 0 && texte[debut - 1] != ' ') ++debut;
  const std::string_view queue = std::string_view(texte).substr(debut);
  const std::size_t base = voie.texte_retire + debut;
  for (IndicatifEntendu& entendu : Indicatifs_entendus(queue)) {
    if (base + entendu.fin <= voie.analyse_jusqu_a) continue;
    const bool connu =
        std::any_of(voie.en_attente.begin(), voie.en_attente.end(),
                    [&](const IndicatifEntendu& e) { return e.indicatif == entendu.indicatif; });
    if (!connu) {
      if (voie.en_attente.size() >= kAttente_max) voie.en_attente.erase(voie.en_attente.begin());
      voie.en_attente.push_back(std::move(entendu));
    }
  }
  voie.analyse_jusqu_a = voie.texte_retire + texte.size();
  // A call heard calling is spotted once heard three times in what is kept
  // of the text (a call and its repeat, and the next call): a fade or a
  // burst of noise can misread a call the same way twice in a row, rarely
  // three times.
  std::erase_if(voie.en_attente, [&](const IndicatifEntendu& entendu) {
    int fois = 0;
    for (std::size_t p = texte.find(entendu.indicatif); p != std::string::npos;
         p = texte.find(entendu.indicatif, p + 1)) {
      const bool seul =
          (p == 0 || texte[p - 1] == ' ') && (p + entendu.indicatif.size() == texte.size() ||
                                              texte[p + entendu.indicatif.size()] == ' ');
      fois += seul ? 1 : 0;
    }
    if (fois < kFois_indicatif) return false;
    voie.signal.indicatif = entendu.indicatif;
    SpotVeille spot;
    spot.indicatif = entendu.indicatif;
    const double khz = voie.signal.hauteur / 1000.0 + reglages_.cadran_khz.value_or(0.0);
    spot.frequence_khz = std::round(khz * 10.0) / 10.0;
    spot.rapport_signal_bruit_db = voie.signal.rapport_signal_bruit_db;
    spot.mots_par_minute = voie.signal.mots_par_minute;
    spot.genre = entendu.genre;
    spot.position = position;
    spot.identifiant_signal = voie.signal.identifiant;
    if (filtre_spots_->Accepter(spot)) spots_.push_back(std::move(spot));
    return true;
  });
}

void VeilleBande::Traiter_trame() {
  const std::span<const float> p = canaliseur_->Puissances();
  const std::size_t n = p.size();
  ++trames_;
  if (trames_ == 1) {
    // The floor starts from the band's median.
    std::vector<float> tri(p.begin(), p.end());
    std::nth_element(tri.begin(), tri.begin() + tri.size() / 2, tri.end());
    std::fill(plancher_db_.begin(), plancher_db_.end(), En_db(tri[tri.size() / 2] * 0.3f));
  }
  // Faster while the floor settles (the first two seconds).
  const float pas = trames_ < 90 ? 4 * kPas_plancher_db : kPas_plancher_db;
  for (std::size_t k = 0; k < n; ++k) {
    const float db = En_db(p[k]);
    float& plancher = plancher_db_[k];
    plancher += pas * (db < plancher ? kQuantile_plancher - 1.0f : kQuantile_plancher);
    const uint64_t allume = db > plancher + kSeuil_allume_db ? 1 : 0;
    const uint64_t eteint = db < plancher + kSeuil_eteint_db ? 1 : 0;
    for (int m = kMots_allumee - 1; m > 0; --m)
      allumee_[m][k] = (allumee_[m][k] << 1) | (allumee_[m - 1][k] >> 63);
    allumee_[0][k] = (allumee_[0][k] << 1) | allume;
    eteinte_[1][k] = (eteinte_[1][k] << 1) | (eteinte_[0][k] >> 63);
    eteinte_[0][k] = (eteinte_[0][k] << 1) | eteint;
    energie_[k] += 0.02f * (p[k] - energie_[k]);
    cumul_spectre_[k] += p[k];
  }
  if (++trames_cumulees_ * Canaliseur::kPas >= kVeille_pas_spectre) {
    LigneSpectreVeille ligne;
    ligne.position = position_;
    ligne.puissances_db.resize(n);
    for (std::size_t k = 0; k < n; ++k)
      ligne.puissances_db[k] = En_db(cumul_spectre_[k] / static_cast<float>(trames_cumulees_));
    if (spectre_.size() >= kLignes_spectre_max) spectre_.erase(spectre_.begin());
    spectre_.push_back(std::move(ligne));
    std::fill(cumul_spectre_.begin(), cumul_spectre_.end(), 0.0f);
    trames_cumulees_ = 0;
  }
  Mesurer_niveaux();
  if (trames_ % kTrames_par_bloc == 0) Suivre_hauteurs();
  // The decoders catch up with the frame before a new one may open.
  if (trames_ % kTrames_par_bloc == 0) {
    Alimenter_decodeurs(position_);
    Detecter();
    Entretenir_voies();
  }
}

// Each live signal's ratio: its level when the key is down over the noise of
// 2500 Hz, from the bins around its pitch.
void VeilleBande::Mesurer_niveaux() {
  const std::span<const float> p = canaliseur_->Puissances();
  const int n = canaliseur_->Nombre_cases();
  for (auto& voie : voies_) {
    if (!voie->decodeur) continue;
    const int k = canaliseur_->Case_de(voie->signal.hauteur);
    const auto i = static_cast<std::size_t>(k);
    if (!(allumee_[0][i] & 1)) continue;
    float crete = p[i];
    if (k > 0) crete = std::max(crete, p[i - 1]);
    if (k + 1 < n) crete = std::max(crete, p[i + 1]);
    const float db = En_db(crete);
    if (!voie->niveau_connu) {
      voie->niveau_db = db;
      voie->niveau_connu = true;
    }
    voie->niveau_db +=
        kPas_niveau_db * (db < voie->niveau_db ? kQuantile_niveau - 1.0f : kQuantile_niveau);
    // The floor is the lowest quarter of an exponential power: 0.29 of its
    // mean.
    const double bruit = Bruit_autour(k);
    const double ton = std::max(std::pow(10.0, voie->niveau_db / 10.0) - bruit, bruit * 1e-3);
    voie->signal.rapport_signal_bruit_db =
        10 * std::log10(ton / (bruit * kBande_rapport_hz / Canaliseur::Bande_bruit_case()));
  }
}

// Each live signal's pitch follows the peak of its bins while it is keyed
// (a drift), and its narrow band with it. The peak is looked for within a
// bin either side, so a neighbour 70 Hz away never draws it.
void VeilleBande::Suivre_hauteurs() {
  const int n = canaliseur_->Nombre_cases();
  for (auto& voie : voies_) {
    if (!voie->decodeur) continue;
    const int centre = canaliseur_->Case_de(voie->signal.hauteur);
    int k = centre;
    for (int j = std::max(1, centre - 1); j <= std::min(n - 2, centre + 1); ++j)
      if (energie_[static_cast<std::size_t>(j)] > energie_[static_cast<std::size_t>(k)]) k = j;
    if (k < 1 || k > n - 2) continue;
    const auto i = static_cast<std::size_t>(k);
    if (Allumees(allumee_[0][i], allumee_[1][i]) < kTrames_allumees_min) continue;
    const double hauteur = canaliseur_->Frequence_case(k + Decalage_pic(i));
    if (std::abs(hauteur - voie->signal.hauteur) > Canaliseur::Largeur_case()) continue;
    voie->signal.hauteur += kSuivi_hauteur * (hauteur - voie->signal.hauteur);
    if (std::abs(voie->filtre->Hauteur() - voie->signal.hauteur) > kRecentrage_hz)
      voie->filtre->Accorder(voie->signal.hauteur);
  }
}

// Where the peak of bin i lies between its neighbours, in bins (a parabola
// through their powers in dB).
double VeilleBande::Decalage_pic(std::size_t i) const {
  const double g = En_db(energie_[i - 1]), c = En_db(energie_[i]), d = En_db(energie_[i + 1]);
  const double denominateur = g - 2 * c + d;
  return denominateur < 0 ? std::clamp(0.5 * (g - d) / denominateur, -0.5, 0.5) : 0.0;
}

// The noise's mean power in one bin near bin k, from the floors of the bins
// around it where no signal is keyed (a keyed signal's bin sits at the floor
// only when its key is up, so its floor reads high): their median, the
// floor being the lowest quarter of an exponential power (0.29 of its
// mean). In a band too crowded for that, the lowest quarter of all the
// floors around.
double VeilleBande::Bruit_autour(int k) const {
  std::array<float, 2 * (kBruit_loin - kBruit_pres + 1)> calmes{}, tous{};
  std::size_t n_calmes = 0, n_tous = 0;
  const int cases = canaliseur_->Nombre_cases();
  for (int d = kBruit_pres; d <= kBruit_loin; ++d)
    for (const int j : {k - d, k + d}) {
      if (j < 0 || j >= cases) continue;
      const auto i = static_cast<std::size_t>(j);
      tous[n_tous++] = plancher_db_[i];
      if (Allumees(allumee_[0][i], allumee_[1][i]) < kTrames_allumees_calme)
        calmes[n_calmes++] = plancher_db_[i];
    }
  float plancher = plancher_db_[static_cast<std::size_t>(k)];
  if (n_calmes >= 4) {
    std::nth_element(calmes.begin(), calmes.begin() + n_calmes / 2, calmes.begin() + n_calmes);
    plancher = calmes[n_calmes / 2];
  } else if (n_tous > 0) {
    std::nth_element(tous.begin(), tous.begin() + n_tous / 4, tous.begin() + n_tous);
    plancher = tous[n_tous / 4];
  }
  return std::pow(10.0, plancher / 10.0) / kPlancher_sur_moyenne;
}

void VeilleBande::Detecter() {
  const int n = canaliseur_->Nombre_cases();
  for (int k = 1; k + 1 < n; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    const int allumees = Allumees(allumee_[0][i], allumee_[1][i]);
    if (allumees < kTrames_allumees_min ||
        Allumees(eteinte_[0][i], eteinte_[1][i]) < kTrames_eteintes_min)
      continue;
    // The strongest bin around, and no stronger neighbour whose keying it
    // only copies.
    bool retenue = true;
    for (int j = std::max(0, k - 4); j <= std::min(n - 1, k + 4) && retenue; ++j) {
      if (j == k || energie_[static_cast<std::size_t>(j)] <= energie_[i]) continue;
      if (std::abs(j - k) <= 2) {
        retenue = false;
        break;
      }
      const std::size_t m = static_cast<std::size_t>(j);
      const int communes =
          Allumees(allumee_[0][i] & allumee_[0][m], allumee_[1][i] & allumee_[1][m]);
      if (communes > kPart_commune_fuite * allumees) retenue = false;
    }
    if (!retenue) continue;
    // The pitch between the bin's neighbours (a parabola through the dB).
    const double hauteur = canaliseur_->Frequence_case(k + Decalage_pic(i));
    if (hauteur < reglages_.frequence_basse || hauteur > reglages_.frequence_haute) continue;
    Voie* eteinte = nullptr;
    bool occupee = false;
    for (auto& voie : voies_) {
      const double ecart = std::abs(voie->signal.hauteur - hauteur);
      if (voie->decodeur && ecart < kEcart_voisin_hz) occupee = true;
      if (!voie->decodeur && ecart < kEcart_reprise_hz &&
          (!eteinte || voie->signal.dernier_entendu > eteinte->signal.dernier_entendu))
        eteinte = voie.get();
    }
    if (!occupee) Ouvrir_voie(hauteur, eteinte);
  }
}

void VeilleBande::Ouvrir_voie(double hauteur, Voie* eteinte) {
  ParametresDecodeur parametres;
  parametres.frequence = static_cast<int32_t>(std::lround(hauteur));
  parametres.bande_etroite = true;
  parametres.vitesse = 0;
  auto decodeur = std::make_unique<DecodeurSensible>(parametres);
  // The noise of the whole band, from the floor at that pitch: the floor is
  // the lowest quarter of an exponential power (0.29 of its mean); a bin
  // holds 3/N of the band's variance (Hann window).
  const double moyenne = Bruit_autour(canaliseur_->Case_de(hauteur));
  const double ecart_type = 128.0 * std::sqrt(moyenne * Canaliseur::kTaille / 3.0);
  Voie* voie = eteinte;
  if (!voie) {
    voies_.push_back(std::make_unique<Voie>());
    voie = voies_.back().get();
    voie->signal.identifiant = prochain_identifiant_++;
    voie->signal.debut = position_;
  } else if (!voie->signal.texte.empty() && voie->signal.texte.back() != ' ') {
    voie->signal.texte.push_back(' ');
  }
  voie->signal.hauteur = hauteur;
  voie->signal.vivant = true;
  voie->signal.dernier_entendu = position_;
  // The decoder reads the recent past first: the start of what was sent
  // before the carrier was found.
  const int64_t debut = std::max<int64_t>(0, position_ - kMemoire);
  voie->origine = debut;
  voie->decodeur = std::move(decodeur);
  voie->filtre = std::make_unique<FiltreVoie>(hauteur, ecart_type);
  for (int64_t p = debut; p < position_;) {
    const std::size_t a = static_cast<std::size_t>(p % kMemoire);
    const std::size_t n = std::min<std::size_t>(
        static_cast<std::size_t>(std::min(position_ - p, kBloc_decodeur)), memoire_.size() - a);
    voie->filtre->Filtrer(std::span<const uint8_t>(memoire_.data() + a, n), filtre_);
    voie->decodeur->Pousser(filtre_);
    p += static_cast<int64_t>(n);
    Lire_evenements(*voie);
  }
}

void VeilleBande::Entretenir_voies() {
  // Two decoders on one signal: the younger goes.
  for (auto& a : voies_) {
    if (!a->decodeur) continue;
    for (auto& b : voies_) {
      if (b.get() == a.get() || !b->decodeur || b->signal.identifiant < a->signal.identifiant)
        continue;
      if (std::abs(a->signal.hauteur - b->signal.hauteur) < kEcart_doublon_hz) {
        b->decodeur.reset();
        b->filtre.reset();
        b->signal.vivant = false;
        if (b->signal.texte.size() < a->signal.texte.size() || b->signal.debut >= a->signal.debut)
          b->signal.texte.clear();
      }
    }
  }
  for (auto& voie : voies_) {
    if (voie->decodeur && position_ - voie->signal.dernier_entendu > kSilence_fermeture) {
      voie->decodeur->Terminer();
      Lire_evenements(*voie);
      Chercher_indicatifs(*voie, position_);
      voie->decodeur.reset();
      voie->filtre.reset();
      voie->signal.vivant = false;
    }
  }
  std::erase_if(voies_, [this](const std::unique_ptr<Voie>& v) {
    if (v->decodeur) return false;
    const bool vide = v->signal.texte.find_first_not_of(' ') == std::string::npos;
    return vide ||
           (!reglages_.garder_signaux_eteints && position_ - v->signal.dernier_entendu > kOubli);
  });
}

void VeilleBande::Terminer() {
  Alimenter_decodeurs(position_);
  for (auto& voie : voies_) {
    if (!voie->decodeur) continue;
    voie->decodeur->Terminer();
    Lire_evenements(*voie);
    Chercher_indicatifs(*voie, position_);
  }
}

std::vector<SignalVeille> VeilleBande::Signaux() const {
  std::vector<SignalVeille> signaux;
  for (const auto& voie : voies_)
    if (voie->decodeur || voie->signal.texte.find_first_not_of(' ') != std::string::npos)
      signaux.push_back(voie->signal);
  std::sort(signaux.begin(), signaux.end(),
            [](const SignalVeille& a, const SignalVeille& b) { return a.hauteur < b.hauteur; });
  return signaux;
}

void VeilleBande::Prendre_spots(std::vector<SpotVeille>& spots) {
  spots.insert(spots.end(), spots_.begin(), spots_.end());
  spots_.clear();
}

void VeilleBande::Prendre_spectre(std::vector<LigneSpectreVeille>& lignes) {
  for (auto& l : spectre_) lignes.push_back(std::move(l));
  spectre_.clear();
}

int VeilleBande::Nombre_cases() const {
  return canaliseur_->Nombre_cases();
}

double VeilleBande::Frequence_case(int indice) const {
  return canaliseur_->Frequence_case(indice);
}
std::string Ligne_spot(const SpotVeille& spot, std::string_view veilleur, int minutes_utc) {
  std::string spotteur(veilleur);
  if (spotteur.find('-') == std::string::npos) spotteur += "-#";
  std::string ligne = "DX de " + spotteur + ":";
  char frequence[32];
  std::snprintf(frequence, sizeof frequence, "%.1f", spot.frequence_khz);
  // The frequency ends at column 25, the callsign starts at 27, the comment
  // at 42, the time at 71; a longer field pushes the rest by one space.
  auto Aller = [&ligne](std::size_t colonne) {
    ligne.append(ligne.size() < colonne ? colonne - ligne.size() : 1, ' ');
  };
  const std::size_t largeur = std::char_traits<char>::length(frequence);
  Aller(largeur < 25 ? 25 - largeur : 0);
  ligne += frequence;
  Aller(27);
  ligne += spot.indicatif;
  Aller(42);
  char commentaire[64];
  std::snprintf(commentaire, sizeof commentaire, "CW %5d dB %3d WPM  %s",
                static_cast<int>(std::lround(spot.rapport_signal_bruit_db)),
                static_cast<int>(std::lround(spot.mots_par_minute)),
                spot.genre == GenreSpot::Appel ? "CQ" : "DX");
  ligne += commentaire;
  Aller(71);
  const int m = ((minutes_utc % 1440) + 1440) % 1440;
  char heure[8];
  std::snprintf(heure, sizeof heure, "%02d%02dZ", m / 60, m % 60);
  ligne += heure;
  return ligne;
}

}  // namespace vestral
