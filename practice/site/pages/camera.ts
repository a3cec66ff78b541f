// The practice rooms' cameras: moving pictures drawn on a canvas, generated here.

const CAMERA_WIDTH = 320;
const CAMERA_HEIGHT = 180;
const CAMERA_FPS = 15;

/**
 * A room's camera: a picture drawn for it on a canvas, moving, with the room's name and the time, streamed as the
 * room's video. Nothing is recorded; every frame is drawn here.
 */
export class Camera {
  readonly stream: MediaStream;
  private readonly canvas = document.createElement("canvas");
  private readonly timer: ReturnType<typeof setInterval>;
  private frame = 0;

  constructor(
    private readonly name: string,
    private readonly hue: number,
  ) {
    this.canvas.width = CAMERA_WIDTH;
    this.canvas.height = CAMERA_HEIGHT;
    this.draw();
    this.stream = this.canvas.captureStream(CAMERA_FPS);
    this.timer = setInterval(() => this.draw(), 1_000 / CAMERA_FPS);
  }

  close(): void {
    clearInterval(this.timer);
    for (const track of this.stream.getTracks()) track.stop();
  }

  private draw(): void {
    const context = this.canvas.getContext("2d");
    if (!context) return;
    this.frame += 1;
    context.fillStyle = `hsl(${this.hue} 45% 18%)`;
    context.fillRect(0, 0, CAMERA_WIDTH, CAMERA_HEIGHT);
    const x = (this.frame * 4) % (CAMERA_WIDTH + 60);
    context.fillStyle = `hsl(${this.hue} 70% 55%)`;
    context.fillRect(x - 60, CAMERA_HEIGHT - 40, 60, 24);
    context.fillStyle = "#f5f5f4";
    context.font = "bold 20px sans-serif";
    context.fillText(this.name, 14, 34);
    context.font = "16px monospace";
    context.fillText(`PRACTICE ${new Date().toLocaleTimeString("en-GB")} #${this.frame}`, 14, 64);
  }
}
