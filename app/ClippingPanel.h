#pragma once

#include <QDockWidget>
#include <QStringList>
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "engine/ClipRegion.h"
#include "math/Vector3.h"
#include "volume/VoxelData.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

namespace Pramo {

/// The dock "Clipping": the crop box with a slider per bound, six clip planes (each a switch, a
/// normal along an axis or the view direction, an offset slider), which objects stay whole, and
/// "Reset clipping". Positions are in voxel units, as the samples lie.
class ClippingPanel : public QDockWidget {
  Q_OBJECT

 public:
  using ClipRegion = VolumeRenderer::SWVolumeRenderer::ClipRegion;
  static constexpr int PLANES = ClipRegion::MAXPLANES;
  /// The normals a plane offers, in the list's order: +X, −X, +Y, −Y, +Z, −Z, the view direction.
  static constexpr int VIEWDIRECTION = 6;

  explicit ClippingPanel(QWidget* n_Parent = nullptr);

  /// The region the controls describe, with the kept-whole objects.
  ClipRegion region() const;
  /// The volume the sliders range over (voxels 0 … dim − 1); clears the clipping.
  void showVolume(const Volume::DataStructures::Dimensions& n_Dimensions);
  /// The objects' names in key order, none kept whole.
  void showObjects(const QStringList& n_Names);
  /// The controls show n_Region (a scene's); false when they cannot hold it as it is (a bound or
  /// an offset between whole voxels, a switched-off plane, more planes than the panel has), and
  /// then show the nearest they hold.
  bool setRegion(const ClipRegion& n_Region);
  /// Where a plane whose normal is the view direction takes it from (the current camera).
  void setViewDirection(std::function<Tools::Vector3()> n_Direction) {
    m_ViewDirection = std::move(n_Direction);
  }
  QAction* resetAction() const { return m_Reset; }

  //! @{ \name what the canvas's handles move
  /// Bound n_Face (x0, x1, y0, y1, z0, z1) by n_Delta voxels; plane n_Plane's offset by n_Delta
  /// along its normal. Both report handleMoved() instead of changed().
  void moveBound(int n_Face, double n_Delta);
  void movePlane(int n_Plane, double n_Delta);
  /// A drag of a handle ended: changed() once.
  void finishDrag();
  /// The box's bounds as the sliders hold them (the volume's while no box is on).
  ClipRegion::Box bounds() const;
  /// The switched-on planes with their numbers from 0.
  std::vector<std::pair<int, ClipRegion::Plane>> enabledPlanes() const;
  //! @}

 signals:
  /// A control changed the region.
  void changed();
  /// A handle moved it (a live preview follows; changed() comes with finishDrag()).
  void handleMoved();
  /// The drag of a handle ended (before its changed()).
  void dragFinished();

 private:
  void build();
  void updateRanges();
  void updateLabels();
  void reset();
  /// The unit normal and offset of plane n_Plane as its controls give them.
  void planeOf(int n_Plane, std::array<double, 3>& n_Normal, double& n_Offset) const;
  void emitChanged();

  QGroupBox* grb_CropBox;
  std::array<QSlider*, 6> trb_Crop{};
  std::array<QLabel*, 6> lab_Crop{};
  std::array<QCheckBox*, PLANES> chb_ClipPlane{};
  std::array<QComboBox*, PLANES> cob_ClipNormal{};
  std::array<QSlider*, PLANES> trb_ClipOffset{};
  std::array<QLabel*, PLANES> lab_ClipOffset{};
  /// The view direction a plane took when its normal was chosen.
  std::array<Tools::Vector3, PLANES> m_ViewNormals{};
  QListWidget* lst_ClipKeepWhole;
  QPushButton* but_ResetClipping;
  QAction* m_Reset;
  Volume::DataStructures::Dimensions m_Dimensions{0, 0, 0};
  std::function<Tools::Vector3()> m_ViewDirection;
  bool m_Quiet = false;
  bool m_Dragging = false;
};

}  // namespace Pramo
