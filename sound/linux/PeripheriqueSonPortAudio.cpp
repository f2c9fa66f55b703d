/*
 * Drives capture (Sens::Entree) and playback (Sens::Sortie) through PortAudio, each direction kept
 * in its own Flux with a PortAudio stream, an optional ConversionSon and a FileSon queue that the
 * PortAudio callback thread and the caller's thread share. The constructor and Choisir initialise
 * PortAudio and pick a device per direction; Choisir reloads PortAudio's device list when the
 * cards changed or a stream was found dead, but only while no stream is open. Ouvrir tries the
 * device's native format, then float32 through the converter; Demarrer runs the stream; Lire_bloc,
 * Lire_reste and Ecrire_bloc move bytes through the queue; Arreter and Fermer undo them in that
 * order. Etat is where a stream that PortAudio ended on its own becomes Peripherique_absent.
 */
#include "sound/linux/PeripheriqueSonPortAudio.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sound/linux/ConversionSon.h"
#include "sound/linux/SourdinePortAudio.h"

namespace vestral {

namespace {

bool Initialiser_portaudio() {
  // The last argument 0 keeps any value already set in the environment.
  setenv("JACK_NO_START_SERVER", "1", 0);  // probe a JACK server, never start one
  // The Sourdine object is held for the whole call, then released on return.
  Sourdine sourdine;
  return Pa_Initialize() == paNoError;
}

void Terminer_portaudio() {
  Sourdine sourdine;
  Pa_Terminate();
}

// The sound cards the system has now, as one text: PortAudio reads its
// device list once, so a card plugged in or removed since shows here first.
std::string Signature_cartes() {
  // Builds one line per card, such as "0:long name\n"; snd_card_next starts from -1 and sets the
  // index below 0 when no card is left.
  std::string signature;
  int carte = -1;
  while (snd_card_next(&carte) == 0 && carte >= 0) {
    char* nom = nullptr;
    signature += std::to_string(carte) + ':';
    if (snd_card_get_longname(carte, &nom) == 0 && nom) signature += nom;
    std::free(nom);
    signature += '\n';
  }
  return signature;
}

int Canaux(const PaDeviceInfo& info, Sens sens) {
  return sens == Sens::Entree ? info.maxInputChannels : info.maxOutputChannels;
}

bool Erreur_de_format(PaError erreur) {
  return erreur == paInvalidSampleRate || erreur == paSampleFormatNotSupported ||
         erreur == paInvalidChannelCount;
}

}  // namespace

// An empty motif means the PortAudio default for the direction; otherwise the first device with
// channels in that direction whose name matches, else paNoDevice.
PaDeviceIndex Choisir_peripherique_portaudio(Sens sens, const std::string& motif) {
  if (motif.empty())
    return sens == Sens::Entree ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && Canaux(*info, sens) > 0 && Nom_correspond(info->name, motif)) return i;
  }
  return paNoDevice;
}

Code_son Code_son_portaudio(PaError erreur) {
  switch (erreur) {
    case paNoError:
      return Code_son::Succes;
    case paDeviceUnavailable:
      return Code_son::Deja_utilise;
    case paInvalidDevice:
      return Code_son::Peripherique_inconnu;
    case paInvalidSampleRate:
    case paSampleFormatNotSupported:
    case paInvalidChannelCount:
      return Code_son::Format_refuse;
    case paInsufficientMemory:
      return Code_son::Memoire;
    case paBadStreamPtr:
      return Code_son::Non_ouvert;
    // ALSA reports errors as negative errno values: EBUSY means another program holds the device,
    // ENODEV, ENOENT and ENXIO that it is not there.
    case paUnanticipatedHostError: {
      const PaHostErrorInfo* hote = Pa_GetLastHostErrorInfo();
      if (hote && hote->hostApiType == paALSA) {
        if (hote->errorCode == -EBUSY) return Code_son::Deja_utilise;
        if (hote->errorCode == -ENODEV || hote->errorCode == -ENOENT || hote->errorCode == -ENXIO)
          return Code_son::Peripherique_absent;
      }
      return Code_son::Erreur;
    }
    default:
      return Code_son::Erreur;
  }
}

struct PeripheriqueSonPortAudio::Flux {
  explicit Flux(Sens s) : sens(s) {}

  const Sens sens;
  PaDeviceIndex peripherique = paNoDevice;
  PaStream* pa = nullptr;
  Format_son format;
  bool conversion = false;
  ConversionSon convertisseur;
  bool en_marche = false;             // the PortAudio stream runs
  Code_son panne = Code_son::Succes;  // the device stopped on its own
  // Atomic because Fin sets it on PortAudio's thread while Etat reads it on the caller's.
  std::atomic<bool> fini{false};      // PortAudio ended the stream
  FileSon file;                       // between the callback and the caller

  // Callback side.
  void Puiser(uint8_t* octets, std::size_t nombre);
  static void Puiser_pour(void* flux, uint8_t* octets, std::size_t nombre) {
    static_cast<Flux*>(flux)->Puiser(octets, nombre);
  }
  static int Rappel(const void* entree, void* sortie, unsigned long trames,
                    const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* flux);
  static void Fin(void* objet) {
    Flux& f = *static_cast<Flux*>(objet);
    f.fini.store(true);
    f.file.Compteur().Signaler();  // a thread waiting for a block looks again
  }

  // User-interface side.
  void Arreter();
};

// Playback: what was written, then silence when nothing is left.
void PeripheriqueSonPortAudio::Flux::Puiser(uint8_t* octets, std::size_t nombre) {
  const std::size_t n = file.Prendre(octets, nombre);
  // Silence is 0 for signed 16-bit samples and 128 for unsigned 8-bit ones; asked for 400 bytes
  // with 100 queued, the last 300 are filled.
  if (n < nombre) std::memset(octets + n, format.bits == 16 ? 0 : 128, nombre - n);
}

// Runs on PortAudio's thread for every period of trames frames. It always returns paContinue, so
// the stream ends only by Pa_AbortStream or by PortAudio itself; in capture the result of Deposer
// is dropped, so bytes that do not fit are lost.
int PeripheriqueSonPortAudio::Flux::Rappel(const void* entree, void* sortie, unsigned long trames,
                                           const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
                                           void* objet) {
  Flux& f = *static_cast<Flux*>(objet);
  if (f.sens == Sens::Entree) {
    // With no room in the queue the sound is lost.
    if (!entree) return paContinue;
    if (f.conversion) {
      const std::size_t n =
          f.convertisseur.Depuis_peripherique(static_cast<const float*>(entree), trames);
      (void)f.file.Deposer(f.convertisseur.Octets(), n);
    } else {
      (void)f.file.Deposer(static_cast<const uint8_t*>(entree), trames * f.format.alignement);
    }
  } else if (f.conversion) {
    // The converter calls Puiser_pour for as many bytes of the program's format as it needs to
    // fill the device's float buffer.
    f.convertisseur.Vers_peripherique(static_cast<float*>(sortie), trames, &Flux::Puiser_pour, &f);
  } else {
    f.Puiser(static_cast<uint8_t*>(sortie), trames * f.format.alignement);
  }
  return paContinue;
}

void PeripheriqueSonPortAudio::Flux::Arreter() {
  // Aborting is skipped for a stream that is not running.
  if (!en_marche) return;
  Pa_AbortStream(pa);  // returns once the callback has run for the last time
  en_marche = false;
}

PeripheriqueSonPortAudio::PeripheriqueSonPortAudio(Options_portaudio options)
    : options_(std::move(options)) {
  // flux_[0] is capture and flux_[1] playback.
  flux_[0] = std::make_unique<Flux>(Sens::Entree);
  flux_[1] = std::make_unique<Flux>(Sens::Sortie);
  // Taken before Pa_Initialize so Liste_a_relire compares against the cards PortAudio has listed;
  // if initialisation fails, both devices stay paNoDevice and Ouvrir returns Peripherique_inconnu.
  signature_ = Signature_cartes();
  initialise_ = Initialiser_portaudio();
  if (!initialise_) return;
  flux(Sens::Entree).peripherique =
      Choisir_peripherique_portaudio(Sens::Entree, options_.choix.capture);
  flux(Sens::Sortie).peripherique =
      Choisir_peripherique_portaudio(Sens::Sortie, options_.choix.restitution);
}

bool PeripheriqueSonPortAudio::Liste_a_relire() const {
  // A reload is needed after failed initialisation, after Etat has seen a device fail, or when the
  // set of cards has changed.
  return !initialise_ || relire_ || Signature_cartes() != signature_;
}

void PeripheriqueSonPortAudio::Choisir(const ChoixPeripheriques& choix) {
  options_.choix = choix;
  // With a stream open only the choice is stored: terminating PortAudio here would pull the
  // devices from under the open stream.
  if (flux(Sens::Entree).pa || flux(Sens::Sortie).pa) return;
  if (Liste_a_relire()) {
    // Another holder of PortAudio (the monitor tone) keeps the old list:
    // it is closed first by whoever owns it (Ecoute_suspendue).
    if (initialise_) Terminer_portaudio();
    signature_ = Signature_cartes();
    relire_ = false;
    initialise_ = Initialiser_portaudio();
    if (!initialise_) return;
  }
  flux(Sens::Entree).peripherique = Choisir_peripherique_portaudio(Sens::Entree, choix.capture);
  flux(Sens::Sortie).peripherique = Choisir_peripherique_portaudio(Sens::Sortie, choix.restitution);
}

PeripheriqueSonPortAudio::~PeripheriqueSonPortAudio() {
  // Each open stream is stopped and closed before PortAudio is terminated.
  for (auto& f : flux_) {
    if (!f->pa) continue;
    f->Arreter();
    Pa_CloseStream(f->pa);
  }
  if (initialise_) Terminer_portaudio();
}

std::string PeripheriqueSonPortAudio::Nom_peripherique(Sens sens) const {
  const PaDeviceIndex i = flux(sens).peripherique;
  const PaDeviceInfo* info = initialise_ && i != paNoDevice ? Pa_GetDeviceInfo(i) : nullptr;
  return info ? info->name : "";
}

bool PeripheriqueSonPortAudio::Conversion_active(Sens sens) const {
  return flux(sens).pa && flux(sens).conversion;
}

uint16_t PeripheriqueSonPortAudio::Nombre_peripheriques(Sens sens) {
  // Returns 0 when no device was chosen for the direction, even if the list has some; otherwise
  // counts the devices with channels in that direction.
  if (!initialise_ || flux(sens).peripherique == paNoDevice) return 0;
  uint16_t nombre = 0;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && Canaux(*info, sens) > 0) ++nombre;
  }
  return nombre;
}

// Every listed device can give every standard format: what it does not
// take natively is converted.
Code_son PeripheriqueSonPortAudio::Capacites(Sens sens, uint32_t& formats) {
  // On failure formats is left as it was.
  if (!initialise_ || flux(sens).peripherique == paNoDevice) return Code_son::Peripherique_inconnu;
  formats = kFormats_standard;
  return Code_son::Succes;
}

Code_son PeripheriqueSonPortAudio::Ouvrir(Sens sens, const Format_son& format,
                                          std::size_t octets_par_bloc) {
  Flux& f = flux(sens);
  if (!initialise_ || f.peripherique == paNoDevice) return Code_son::Peripherique_inconnu;
  if (f.pa) return Code_son::Deja_utilise;
  // Only PCM (format 1), 8 or 16 bits, one or two channels and a nonzero rate are accepted.
  if (format.format != 1 || (format.bits != 8 && format.bits != 16) || format.canaux < 1 ||
      format.canaux > 2 || format.echantillons_par_seconde == 0)
    return Code_son::Format_refuse;
  const PaDeviceInfo& info = *Pa_GetDeviceInfo(f.peripherique);
  const bool entree = sens == Sens::Entree;
  const int canaux_max = Canaux(info, sens);
  const double frequence = format.echantillons_par_seconde;

  PaStreamParameters parametres{};
  parametres.device = f.peripherique;
  parametres.suggestedLatency =
      entree ? info.defaultHighInputLatency : info.defaultHighOutputLatency;
  // Fills in parametres for the direction and asks PortAudio whether it works; parametres keeps
  // the last values tried, which is the successful format when a search stops, and Pa_OpenStream
  // uses it as is.
  auto essayer = [&](PaSampleFormat echantillon, int canaux, double taux) {
    parametres.sampleFormat = echantillon;
    parametres.channelCount = canaux;
    return Pa_IsFormatSupported(entree ? &parametres : nullptr, entree ? nullptr : &parametres,
                                taux);
  };

  // The most telling failure: a device in use, else any failure that is
  // not about the format, else the format.
  PaError echec = paSampleFormatNotSupported;
  // paDeviceUnavailable always wins; otherwise a format error is replaced by the first non-format
  // one. For example paInvalidSampleRate, then paInvalidDevice, then paInvalidChannelCount leaves
  // paInvalidDevice.
  auto noter = [&](PaError erreur) {
    if (erreur == paDeviceUnavailable || (Erreur_de_format(echec) && !Erreur_de_format(erreur)))
      echec = erreur;
  };

  bool trouve = false;
  bool conversion = false;
  double taux = frequence;
  // The native try is skipped when conversion is forced or the device has fewer channels than
  // asked.
  if (!options_.conversion_toujours && format.canaux <= canaux_max) {
    const PaError erreur = essayer(format.bits == 16 ? paInt16 : paUInt8, format.canaux, taux);
    trouve = erreur == paNoError;
    if (!trouve) noter(erreur);
  }
  if (!trouve && echec != paDeviceUnavailable) {
    std::vector<double> taux_possibles;
    // A fixed device rate in the options replaces the whole list; the default list may repeat a
    // rate, which is then tried again.
    if (options_.frequence_peripherique > 0)
      taux_possibles = {options_.frequence_peripherique};
    else
      taux_possibles = {frequence, info.defaultSampleRate, 48000, 44100};
    std::vector<int> canaux_possibles;
    // The requested count comes first, then 2 and 1, without duplicates and within the device's
    // maximum: mono on a stereo device gives {1, 2}, stereo on a mono device gives {1}.
    for (int c : {int{format.canaux}, 2, 1})
      if (c <= canaux_max &&
          std::find(canaux_possibles.begin(), canaux_possibles.end(), c) == canaux_possibles.end())
        canaux_possibles.push_back(c);
    for (double t : taux_possibles) {
      for (int c : canaux_possibles) {
        const PaError erreur = essayer(paFloat32, c, t);
        if (erreur == paNoError) {
          trouve = conversion = true;
          taux = t;
          break;
        }
        noter(erreur);
        if (erreur == paDeviceUnavailable) break;
      }
      // A device held by another program ends the search at once, since no other format would
      // help.
      if (trouve || echec == paDeviceUnavailable) break;
    }
  }
  if (!trouve) return Code_son_portaudio(echec);

  // For example 44100 Hz gives 441 frames, 8000 Hz gives 80 and 5000 Hz gives 64 through the
  // floor.
  const unsigned long trames = std::max(64L, std::lround(taux / 100));  // 10 ms a call
  // The converter is told the device's channel count and rate, which may differ from the program's
  // format.
  if (conversion && !f.convertisseur.Preparer(sens, format, parametres.channelCount, taux, trames))
    return Code_son::Memoire;
  if (!f.file.Dimensionner(octets_par_bloc, 2, entree)) return Code_son::Memoire;
  f.format = format;
  f.conversion = conversion;
  // State left over from an earlier opening of this direction is reset before the stream exists.
  f.en_marche = false;
  f.panne = Code_son::Succes;
  f.fini = false;
  const PaError erreur =
      Pa_OpenStream(&f.pa, entree ? &parametres : nullptr, entree ? nullptr : &parametres, taux,
                    trames, paDitherOff, &Flux::Rappel, &f);
  if (erreur != paNoError) {
    // Leaving pa null lets Ouvrir be tried again.
    f.pa = nullptr;
    return Code_son_portaudio(erreur);
  }
  // Fin also runs after Pa_AbortStream; that fini is ignored in Etat because en_marche is then
  // false, and Demarrer clears it.
  Pa_SetStreamFinishedCallback(f.pa, &Flux::Fin);
  return Code_son::Succes;
}

Code_son PeripheriqueSonPortAudio::Fermer(Sens sens) {
  Flux& f = flux(sens);
  if (!f.pa) return Code_son::Non_ouvert;
  f.Arreter();
  const PaError erreur = Pa_CloseStream(f.pa);
  f.pa = nullptr;
  // Closing is the only way, besides reopening, to clear a failure recorded by Etat.
  f.panne = Code_son::Succes;
  f.file.Liberer();
  return Code_son_portaudio(erreur);
}

Code_son PeripheriqueSonPortAudio::Demarrer(Sens sens) {
  Flux& f = flux(sens);
  if (!f.pa) return Code_son::Non_ouvert;
  // A direction whose device failed cannot restart; it must be closed and opened again.
  if (Code_son panne = Etat(sens); panne != Code_son::Succes) return panne;
  if (f.en_marche) return Code_son::Succes;
  if (sens == Sens::Entree) f.file.Vider();  // a new capture starts empty
  f.convertisseur.Remettre_a_zero();
  f.fini = false;
  const PaError erreur = Pa_StartStream(f.pa);
  if (erreur == paNoError) f.en_marche = true;
  return Code_son_portaudio(erreur);
}

Code_son PeripheriqueSonPortAudio::Arreter(Sens sens) {
  Flux& f = flux(sens);
  if (!f.pa) return Code_son::Non_ouvert;
  f.Arreter();
  // In capture the queue is kept, so Lire_reste can still drain what arrived before the stop;
  // Demarrer empties it.
  if (sens == Sens::Sortie) f.file.Vider();  // what was not played is dropped
  return f.panne;
}

bool PeripheriqueSonPortAudio::Lire_bloc(std::span<uint8_t> bloc) {
  Flux& f = flux(Sens::Entree);
  return f.pa && f.file.Prendre_bloc(bloc);
}

std::size_t PeripheriqueSonPortAudio::Lire_reste(std::span<uint8_t> bloc) {
  Flux& f = flux(Sens::Entree);
  // Takes whatever is queued up to the span's size, 0 when the stream is not open.
  return f.pa ? f.file.Prendre(bloc.data(), bloc.size()) : 0;
}

Code_son PeripheriqueSonPortAudio::Ecrire_bloc(std::span<const uint8_t> bloc) {
  Flux& f = flux(Sens::Sortie);
  if (!f.pa) return Code_son::Non_ouvert;
  if (Code_son panne = Etat(Sens::Sortie); panne != Code_son::Succes) return panne;
  // A block is queued whole or not at all; Encore_en_file tells the caller to try again once the
  // callback has taken some.
  if (f.file.Place() < bloc.size()) return Code_son::Encore_en_file;
  (void)f.file.Deposer(bloc.data(), bloc.size());
  return Code_son::Succes;
}

std::size_t PeripheriqueSonPortAudio::Blocs_a_jouer() {
  return flux(Sens::Sortie).file.Blocs_en_attente();
}

Code_son PeripheriqueSonPortAudio::Etat(Sens sens) {
  Flux& f = flux(sens);
  if (!f.pa) return Code_son::Non_ouvert;
  // A running stream that PortAudio ended, or that no longer reports active, is recorded once as
  // gone; later calls return the stored failure without asking PortAudio again.
  if (f.panne == Code_son::Succes && f.en_marche &&
      (f.fini.load() || Pa_IsStreamActive(f.pa) != 1)) {
    f.Arreter();
    f.panne = Code_son::Peripherique_absent;
    relire_ = true;  // the device may come back elsewhere in the list
  }
  return f.panne;
}

Compteur_blocs& PeripheriqueSonPortAudio::Blocs_rendus(Sens sens) {
  return flux(sens).file.Compteur();
}

std::vector<Description_peripherique> Lister_peripheriques_son() {
  std::vector<Description_peripherique> liste;
  // Uses its own PortAudio session, opened and terminated here, so the list is read fresh on each
  // call; an initialisation failure gives an empty list.
  if (!Initialiser_portaudio()) return liste;
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (!info) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    liste.push_back({info->name, api ? api->name : "", info->maxInputChannels,
                     info->maxOutputChannels, info->defaultSampleRate,
                     i == Pa_GetDefaultInputDevice(), i == Pa_GetDefaultOutputDevice()});
  }
  Terminer_portaudio();
  return liste;
}

}  // namespace vestral
